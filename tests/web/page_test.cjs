// The demo's web page in Debian's Chromium, headless, driven through puppeteer-core: the canvas
// is 400 by 400 and shows the hundred figures on white (the window tests' picture check), Left
// and Right swing them, every line of standard output is a report line on the console and the
// latest is on the page, the page logs no error, and ?frame=N stops at the same picture whether
// ?draw=immediate draws it or the batched default.
//   node page_test.cjs URL SITE_FOLDER SCREENSHOT.png
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const [url, site, screenshotPath] = process.argv.slice(2);
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures += 1;
}

// A report line: "SCR=" and then only a number in digits, '.', 'e', '+', '-', or "inf".
function isReportLine(line) {
  if (!line.startsWith('SCR=')) return false;
  const number = line.slice(4);
  return number === 'inf' || (/^[0-9.e+-]+$/.test(number) && Number.isFinite(Number(number)));
}

// The commonest colour of the opaque pixels of a picture of the page (32-bit TGA, B G R A).
function mainColour(fileName) {
  const data = fs.readFileSync(path.join(site, '..', 'window', fileName));
  const width = data.readUInt16LE(12), height = data.readUInt16LE(14);
  const counts = new Map();
  for (let i = 0; i < width * height; i += 1) {
    const p = 18 + 4 * i;
    if (data[p + 3] > 127) {
      const key = `${data[p + 2]},${data[p + 1]},${data[p]}`;
      counts.set(key, (counts.get(key) || 0) + 1);
    }
  }
  let best = null, bestCount = 0;
  for (const [key, count] of counts) if (count > bestCount) [best, bestCount] = [key, count];
  return best.split(',').map(Number);
}
const torsoColour = mainColour('torso.tga');
const headColour = mainColour('head2.tga');

// Pixel (column, row from the top) of scene point (x, y, 0): the 45-degree camera at
// (0, -2, 110) looking at (0, -2, 0) in a 400 by 400 canvas.
const scale = 1.0 / Math.tan((22.5 * Math.PI) / 180.0) / 110.0 * 200.0;
const pixelOf = (x, y) => [200.0 + x * scale, 200.0 - (y + 2.0) * scale];

class Picture {
  constructor(png) {
    this.width = png.width;
    this.height = png.height;
    this.data = png.data;  // R G B A rows
  }
  at(col, row) {
    const i = 4 * (row * this.width + col);
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }
  isWhite(col, row) {
    const [r, g, b] = this.at(col, row);
    return r === 255 && g === 255 && b === 255;
  }
  whitePixels() {
    let n = 0;
    for (let row = 0; row < this.height; row += 1) {
      for (let col = 0; col < this.width; col += 1) n += this.isWhite(col, row);
    }
    return n;
  }
  meanFigureColumn() {
    let sum = 0, n = 0;
    for (let row = 0; row < this.height; row += 1) {
      for (let col = 0; col < this.width; col += 1) {
        if (!this.isWhite(col, row)) sum += col, n += 1;
      }
    }
    return n > 0 ? sum / n : -1;
  }
  // Pixels near the colour in the box [x - left, x + right] by [y - below, y + above].
  countInBox(x, y, left, right, below, above, colour) {
    const [cx, cy] = pixelOf(x, y);
    let n = 0;
    for (let row = Math.trunc(cy - above * scale); row <= Math.trunc(cy + below * scale); row += 1) {
      for (let col = Math.trunc(cx - left * scale); col <= Math.trunc(cx + right * scale); col += 1) {
        if (row < 0 || row >= this.height || col < 0 || col >= this.width) continue;
        const p = this.at(col, row);
        if (p.every((v, i) => Math.abs(v - colour[i]) <= 12)) n += 1;
      }
    }
    return n;
  }
  // How many of the hundred figures show their torso and their head.
  torsosAndHeads() {
    let torsos = 0, heads = 0;
    for (let c = 0; c < 10; c += 1) {
      for (let r = 0; r < 10; r += 1) {
        const x = 8.0 * c - 35.0, y = 9.0 * r - 40.0;
        torsos += this.countInBox(x, y, 1.5, 1.5, 2.0, 0.5, torsoColour) > 0;
        heads += this.countInBox(x, y, 1.2, 1.2, -0.5, 2.0, headColour) > 0;
      }
    }
    return [torsos, heads];
  }
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // Software WebGL (SwiftShader); no background connections on a closed network.
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
           '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 640, height: 720 });
    const output = [];  // the program's standard output, as console.log lines
    const problems = [];
    page.on('console', (m) => {
      if (m.type() === 'log') output.push(m.text());
      else if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page error: ${e}`));
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });

    await page.goto(url);
    // Until count more report lines have arrived (or a minute has passed).
    const run = async (count) => {
      const target = output.length + count;
      for (let waited = 0; output.length < target && waited < 60000; waited += 50) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return output.length >= target;
    };
    const capture = async () => {
      const canvas = await page.$('#canvas');
      return new Picture(PNG.sync.read(await canvas.screenshot({ type: 'png' })));
    };

    check(await run(30), 'report lines arrive');
    const size = await page.$eval('#canvas', (c) => [c.width, c.height]);
    check(size[0] === 400 && size[1] === 400, `the canvas is 400 by 400 (${size})`);
    const picture = await capture();
    check(picture.width === 400 && picture.height === 400, 'its picture is 400 by 400');
    const corners = [[0, 0], [399, 0], [0, 399], [399, 399]].every(([c, r]) => picture.isWhite(c, r));
    check(corners && picture.whitePixels() > 400 * 400 / 2, 'the background is white');
    const [torsos, heads] = picture.torsosAndHeads();
    check(torsos === 100 && heads === 100, `a hundred torsos and heads (${torsos}, ${heads})`);
    await page.screenshot({ path: screenshotPath });

    await page.keyboard.press('ArrowLeft');
    check(await run(80), 'report lines after Left');
    const left = await capture();
    await page.keyboard.press('ArrowRight');
    check(await run(80), 'report lines after Right');
    const right = await capture();
    check(!left.data.equals(right.data), 'Left and Right give other pictures');
    check(left.meanFigureColumn() + 3.0 < right.meanFigureColumn(),
          `the figures swing to the side of the arrow (${left.meanFigureColumn().toFixed(1)}, ` +
          `${right.meanFigureColumn().toFixed(1)})`);

    // Frame N drawn both ways: ?frame=N stops there and says FRAME=N on the console.
    const frameOf = async (query, n) => {
      let stopped = false;
      const seen = (m) => { if (m.text() === `FRAME=${n}`) stopped = true; };
      page.on('console', seen);
      await page.goto(url + query);
      for (let waited = 0; !stopped && waited < 60000; waited += 50) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      page.off('console', seen);
      check(stopped, `${query} stops at frame ${n}`);
      return capture();
    };
    for (const n of [1, 40]) {
      const immediate = await frameOf(`?frame=${n}&draw=immediate`, n);
      const batched = await frameOf(`?frame=${n}`, n);
      const [torsos, heads] = immediate.torsosAndHeads();
      check(torsos === 100 && heads === 100, `frame ${n} shows the figures (${torsos}, ${heads})`);
      // The browser's software renderer snaps corners to its subpixel grid and takes the texture
      // coordinates from the snapped corners; with the sprites shrunk some 30 times, a corner
      // that the two ways compute a rounding apart can land one step over and turn the outline
      // of a sprite's edge (the alpha test) in a pixel or two. Every other pixel differs by at
      // most 1/100.
      let differing = 0, beyond = 0, largest = 0;
      for (let i = 0; i < immediate.data.length; i += 4) {
        let d = 0;
        for (let c = 0; c < 3; c += 1) d = Math.max(d, Math.abs(immediate.data[i + c] - batched.data[i + c]));
        differing += d > 0;
        beyond += d > 2;
        largest = Math.max(largest, d);
      }
      check(beyond <= 4, `frame ${n} drawn both ways: ${differing} of 160000 pixels differ, ` +
            `${beyond} by more than 1/100 (the most ${largest}/255)`);
    }

    const notReports = output.filter((line) => !isReportLine(line));
    check(notReports.length === 0, `every line of output is a report line ${notReports.slice(0, 3)}`);
    const shown = await page.$eval('#report', (e) => e.textContent);
    check(isReportLine(shown) && output.includes(shown), `the page shows the latest report (${shown})`);
    check(problems.length === 0, `the page logs no error ${problems.slice(0, 5).join('; ')}`);
    console.log(`${output.length} report lines; the last: ${output[output.length - 1]}`);
  } finally {
    await browser.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})().catch((e) => {
  console.log(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
