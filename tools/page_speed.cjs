// The page's speed in headless Chromium (software WebGL), for scripts/draw_bench.sh: loads the
// page with the given query, lets it run a while, then counts the frames the browser draws for
// SECONDS and prints "fps FPS scr SCR" (the last report line).
//   node page_speed.cjs URL QUERY SECONDS
'use strict';
const puppeteer = require('puppeteer-core');

const [url, query, seconds] = process.argv.slice(2);

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
           '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 640, height: 720 });
    let scr = '';
    page.on('console', (m) => { if (m.text().startsWith('SCR=')) scr = m.text().slice(4); });
    await page.goto(url + query);
    await new Promise((resolve) => setTimeout(resolve, 2000));  // start-up and the first frames
    const fps = await page.evaluate((ms) => new Promise((resolve) => {
      let frames = 0;
      const start = performance.now();
      const count = () => {
        frames += 1;
        const elapsed = performance.now() - start;
        if (elapsed < ms) requestAnimationFrame(count); else resolve(frames / elapsed * 1000);
      };
      requestAnimationFrame(count);
    }), Number(seconds) * 1000);
    console.log(`fps ${fps.toFixed(1)} scr ${scr}`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(`page_speed: ${e.stack || e}`);
  process.exit(1);
});
