// The page's speed in headless Chromium (software WebGL), for scripts/draw_bench.sh: loads the
// page with the given query on a desktop's screen (1280 by 800) or a phone's (390 by 844, three
// device pixels to one, touch), lets it run a while, then counts the frames the program draws
// for SECONDS and prints "fps FPS scr SCR" (the last report line).
//   node page_speed.cjs URL QUERY SECONDS [desktop|phone]
'use strict';
const puppeteer = require('puppeteer-core');
const { launchChromium } = require('./chromium.cjs');

const [url, query, seconds, screen = 'desktop'] = process.argv.slice(2);
const screens = {
  desktop: { width: 1280, height: 800 },
  phone: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
};

(async () => {
  const browser = await launchChromium(puppeteer);
  try {
    const page = await browser.newPage();
    await page.setViewport(screens[screen]);
    let scr = '';
    page.on('console', (m) => { if (m.text().startsWith('SCR=')) scr = m.text().slice(4); });
    await page.goto(url + query);
    await new Promise((resolve) => setTimeout(resolve, 2000));  // start-up and the first frames
    const fps = await page.evaluate((ms) => new Promise((resolve) => {
      const first = Module._figures_frames_drawn(), start = performance.now();
      setTimeout(() => {
        resolve((Module._figures_frames_drawn() - first) / (performance.now() - start) * 1000);
      }, ms);
    }), Number(seconds) * 1000);
    console.log(`fps ${fps.toFixed(1)} scr ${scr}`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(`page_speed: ${e.stack || e}`);
  process.exit(1);
});
