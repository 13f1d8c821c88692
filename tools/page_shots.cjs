// Screenshots of the page for the README: on a phone's screen (390 by 844 CSS pixels, two device
// pixels to one, touch) and on a desktop's (1280 by 800), each after the figures have swung a
// while, the phone's after a tap on its Right button; and the desktop's with the instruments'
// line and the settings open, a grid of double pendulums started apart, paused after a while.
//   node page_shots.cjs URL PHONE.png DESKTOP.png INSTRUMENTS.png
'use strict';
const puppeteer = require('puppeteer-core');
const { launchChromium } = require('./chromium.cjs');

const [url, phonePath, desktopPath, instrumentsPath] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const browser = await launchChromium(puppeteer);
  try {
    const phone = await browser.newPage();
    await phone.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
                              hasTouch: true });
    await phone.goto(url);
    await sleep(2000);
    await phone.tap('[data-key="right"]');
    await sleep(1500);
    await phone.screenshot({ path: phonePath });

    const desktop = await browser.newPage();
    await desktop.setViewport({ width: 1280, height: 800 });
    await desktop.goto(url);
    await sleep(3500);
    await desktop.screenshot({ path: desktopPath });

    const instruments = await browser.newPage();
    await instruments.setViewport({ width: 1280, height: 900 });
    await instruments.evaluateOnNewDocument(() => localStorage.setItem('figures-hint-seen', '1'));
    await instruments.goto(`${url}?model=double_pendulum&grid=5&spread=0.05`);
    await sleep(2000);
    await instruments.click('#settings summary');
    await sleep(6000);
    await instruments.focus('#canvas');
    await instruments.keyboard.press('Space');
    await sleep(1500);
    await instruments.screenshot({ path: instrumentsPath, fullPage: true });
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(`page_shots: ${e.stack || e}`);
  process.exit(1);
});
