// The page's speed in headless Chromium (software WebGL), for scripts/draw_bench.sh and
// scripts/pace_bench.sh: loads the page with the given query on a desktop's screen (1280 by
// 800) or a phone's (390 by 844, three device pixels to one, touch), lets it run a while, then,
// for SECONDS, counts the frames that the program draws and the steps it takes, and the processor
// time of Chromium's processes. Prints "fps FPS scr SCR steps_scr S cpu C step_us U threads T
// lanes L": frames a second, the last report line, simulated seconds a second over those
// seconds, processors used, and the cost of a step over the last second with what stepped.
//   node page_speed.cjs URL QUERY SECONDS [desktop|phone]
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');
const { launchChromium } = require('./chromium.cjs');

const [url, query, seconds, screen = 'desktop'] = process.argv.slice(2);
const screens = {
  desktop: { width: 1280, height: 800 },
  phone: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
};

// Processor seconds of process pid and every process below it.
function cpuSeconds(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch (e) { /* gone */ }
  }
  let total = 0;
  for (const [p, info] of parents) {
    for (let q = p; q > 1 && parents.has(q); q = parents.get(q).ppid) {
      if (q === pid) { total += info.ticks; break; }
    }
  }
  return total / 100;  // clock ticks, at 100 a second
}

(async () => {
  const browser = await launchChromium(puppeteer);
  try {
    const page = await browser.newPage();
    await page.setViewport(screens[screen]);
    let scr = '';
    page.on('console', (m) => { if (m.text().startsWith('SCR=')) scr = m.text().slice(4); });
    await page.goto(url + query);
    await new Promise((resolve) => setTimeout(resolve, 3000));  // start-up and the first frames
    const pid = browser.process().pid;
    const cpuBefore = cpuSeconds(pid);
    const [fps, stepsScr, wall] = await page.evaluate((ms) => new Promise((resolve) => {
      const frames = Module._figures_frames_drawn(), steps = Module._figures_steps();
      const start = performance.now();
      setTimeout(() => {
        const elapsed = performance.now() - start;
        resolve([(Module._figures_frames_drawn() - frames) / elapsed * 1000,
                 (Module._figures_steps() - steps) * 0.0105 / elapsed * 1000, elapsed / 1000]);
      }, ms);
    }), Number(seconds) * 1000);
    const cpu = (cpuSeconds(pid) - cpuBefore) / wall;
    // The instruments' cost of a step over the last second, and what stepped.
    const m = await page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._figures_instruments())));
    console.log(`fps ${fps.toFixed(1)} scr ${scr} steps_scr ${stepsScr.toFixed(3)} cpu ${cpu.toFixed(2)} ` +
                `step_us ${m.stepMicros.toFixed(0)} threads ${m.threads} lanes ${m.lanes}`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(`page_speed: ${e.stack || e}`);
  process.exit(1);
});
