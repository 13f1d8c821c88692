// The demo's web page in Debian's Chromium, headless, driven through puppeteer-core.
//
// On a desktop's screen (1280 by 800): the page says what it loads, the canvas is square, at
// least 400 CSS pixels, inside the window, with a drawing buffer of its size times the device
// pixel ratio, and shows the hundred figures on white; the arrow keys swing them, and so do the
// buttons, reached with Tab and pressed with Enter; the report and the frames per second are
// shown; every line of standard output is a report line; after the browser takes the WebGL
// context away and gives it back, the reports go on and the figures are drawn again; a hidden
// page's simulation waits and its time is not counted; ?frame=N stops at the same picture
// whether ?draw=immediate draws it or the batched default.
//
// Space pauses (no report comes, the page shows the state's line), the Step button takes one step
// and Space resumes; neither Space nor Backspace scrolls the page.
//
// On a phone's screen (390 by 844, three device pixels to one, touch): the canvas fills at least
// 90% of the width, inside the screen, its buffer at the capped ratio of 2; the nine buttons are
// there and large enough for a finger, and a tap on Right and then on Left swings the figures
// as the keys do; a finger drags a figure by its torso; paused, Save session downloads the
// session, which this machine's runner with the same sine table replays to the state's line
// that the page shows.
//
// Neither logs an error. Without WebGL, or without its module, the page says so in words.
//   node page_test.cjs URL SITE_FOLDER SCREENSHOT.png EXACT_RUNNER DOWNLOAD_FOLDER
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');
const { launchChromium } = require(path.join(__dirname, '..', '..', 'tools', 'chromium.cjs'));

const { execFileSync } = require('child_process');

const [url, site, screenshotPath, exactRunner, downloads] = process.argv.slice(2);
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures += 1;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// A picture of the square canvas, side pixels wide: the 45-degree camera at (0, -2, 110) looking
// at (0, -2, 0) puts scene point (x, y, 0) at pixelOf(x, y).
class Picture {
  constructor(png) {
    this.width = png.width;
    this.height = png.height;
    this.data = png.data;  // R G B A rows
    this.scale = 1.0 / Math.tan((22.5 * Math.PI) / 180.0) / 110.0 * (png.width / 2);
  }
  pixelOf(x, y) {
    return [this.width / 2 + x * this.scale, this.height / 2 - (y + 2.0) * this.scale];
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
  // The mean column of the figures' pixels, as a share of the width.
  meanFigureColumn() {
    let sum = 0, n = 0;
    for (let row = 0; row < this.height; row += 1) {
      for (let col = 0; col < this.width; col += 1) {
        if (!this.isWhite(col, row)) sum += col, n += 1;
      }
    }
    return n > 0 ? sum / n / this.width : -1;
  }
  // Pixels near the colour in the box [x - left, x + right] by [y - below, y + above].
  countInBox(x, y, left, right, below, above, colour) {
    const [cx, cy] = this.pixelOf(x, y);
    let n = 0;
    for (let row = Math.trunc(cy - above * this.scale); row <= Math.trunc(cy + below * this.scale); row += 1) {
      for (let col = Math.trunc(cx - left * this.scale); col <= Math.trunc(cx + right * this.scale); col += 1) {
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

// A page of the browser with its output, its problems and the means to drive it.
async function openPage(browser, viewport, query = '') {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const output = [];  // the program's standard output, as console.log lines
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'log') output.push(m.text());
    else if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });
  await page.goto(url + query);
  // Until count more report lines have arrived (or a minute has passed).
  const run = async (count) => {
    const target = output.length + count;
    for (let waited = 0; output.length < target && waited < 60000; waited += 50) await sleep(50);
    return output.length >= target;
  };
  const capture = async () => {
    const canvas = await page.$('#canvas');
    return new Picture(PNG.sync.read(await canvas.screenshot({ type: 'png' })));
  };
  return { page, output, problems, run, capture };
}

// Where the canvas lies and how large its drawing buffer is.
function canvasLayout(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const r = canvas.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
             height: r.height, buffer: [canvas.width, canvas.height],
             ratio: window.devicePixelRatio, viewport: [window.innerWidth, window.innerHeight] };
  });
}

// The canvas is square, inside the screen (the viewport the test set, in CSS pixels: a page
// without a viewport tag is laid out wider and shrunk), and its buffer its size at the capped
// ratio.
function checkCanvas(layout, screen, minimumWidth, what) {
  const buffer = Math.round(layout.width * Math.min(layout.ratio, 2));
  check(Math.abs(layout.width - layout.height) < 0.5, `${what}: the canvas is square (${layout.width} by ${layout.height})`);
  check(layout.viewport[0] === screen.width, `${what}: laid out at the screen's width (${layout.viewport[0]})`);
  check(layout.left >= 0 && layout.right <= screen.width && layout.top >= 0 &&
        layout.bottom <= screen.height,
        `${what}: the canvas lies inside the screen (${layout.left}..${layout.right} by ` +
        `${layout.top}..${layout.bottom} in ${screen.width} by ${screen.height})`);
  check(layout.width >= minimumWidth, `${what}: the canvas is at least ${minimumWidth} CSS pixels wide (${layout.width})`);
  check(layout.buffer[0] === buffer && layout.buffer[1] === buffer,
        `${what}: its drawing buffer is ${buffer} pixels square (${layout.buffer})`);
}

// The nine buttons and Save session: visible, at least 44 CSS pixels each way, with a name that
// says what they do.
async function checkButtons(page, what) {
  const buttons = await page.$$eval('#controls button, #save', (all) => all.map((b) => {
    const r = b.getBoundingClientRect(), style = getComputedStyle(b);
    return { text: b.textContent.trim(), name: b.getAttribute('aria-label') || b.textContent.trim(),
             width: r.width, height: r.height,
             shown: style.visibility === 'visible' && style.display !== 'none' && r.width > 0 };
  }));
  check(buttons.length === 10, `${what}: nine buttons and Save session (${buttons.length})`);
  for (const b of buttons) {
    check(b.shown && b.width >= 44 && b.height >= 44 && b.text.length > 0 &&
          b.name.startsWith(b.text.replace(/^[^A-Za-z]+|[^A-Za-z]+$/g, '')),
          `${what}: button "${b.text}" is shown, ${Math.round(b.width)} by ${Math.round(b.height)}, named "${b.name}"`);
  }
}

// Presses, waits for the program to go on, and says where the figures are.
async function swingAfter(session, press) {
  await press();
  await session.run(120);
  return (await session.capture()).meanFigureColumn();
}

function checkNoProblems(session, what) {
  check(session.problems.length === 0, `${what}: no error ${session.problems.slice(0, 5).join('; ')}`);
}

async function desktop(browser) {
  const screen = { width: 1280, height: 800 };
  // As fast as it goes: the hidden time below can tell then, and the keys' swings come sooner.
  const s = await openPage(browser, screen, '?speed=fast');
  const { page } = s;
  check(await s.run(30), 'report lines arrive');
  const said = await page.evaluate(() => statusHistory);
  check(said.some((t) => /^Loading the program: [\d,]+ of [\d,]+ kB$/.test(t)) &&
        said.some((t) => /^Loading the pictures: [\d,]+ of [\d,]+ kB$/.test(t)),
        `the page said what it loaded and how far (${said.slice(0, 4).join(' / ')})`);
  checkCanvas(await canvasLayout(page), screen, 400, 'desktop');
  await sleep(1200);  // a second's frames counted
  const [report, fps, statusHidden] = await page.evaluate(() =>
    [document.getElementById('report').textContent, document.getElementById('fps').textContent,
     document.getElementById('status').hidden]);
  check(isReportLine(report) && s.output.includes(report), `the page shows the latest report (${report})`);
  check(/^[1-9]\d* frames\/s$/.test(fps), `the page shows the frames per second (${fps})`);
  check(statusHidden, 'once it draws, the status is out of the way');

  const picture = await s.capture();
  const corners = [[0, 0], [picture.width - 1, 0], [0, picture.height - 1],
                   [picture.width - 1, picture.height - 1]].every(([c, r]) => picture.isWhite(c, r));
  check(corners && picture.whitePixels() > picture.width * picture.height / 2, 'the background is white');
  const [torsos, heads] = picture.torsosAndHeads();
  check(torsos === 100 && heads === 100, `a hundred torsos and heads (${torsos}, ${heads})`);
  await page.screenshot({ path: screenshotPath });
  await checkButtons(page, 'desktop');

  // The keys swing the figures to their side; so do the buttons, by keyboard: Tab to one, Enter.
  const left = await swingAfter(s, () => page.keyboard.press('ArrowLeft'));
  const right = await swingAfter(s, () => page.keyboard.press('ArrowRight'));
  check(left + 0.01 < right, `the arrow keys swing the figures to their side (${left.toFixed(3)}, ${right.toFixed(3)})`);
  const tabTo = async (label) => {
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement.textContent.trim()) === label) return true;
    }
    return false;
  };
  check(await tabTo('← Left'), 'Tab reaches the Left button');
  const byButton = await swingAfter(s, () => page.keyboard.press('Enter'));
  check(byButton + 0.01 < right, `Enter on it swings them to the left (${byButton.toFixed(3)})`);

  // Space pauses: no report comes, and the page shows the state's line; the Step button takes one
  // step; Space resumes. Away from a button (the canvas has the focus), Space is the program's.
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  const stateShown = () => page.evaluate(() => document.getElementById('state').textContent);
  const pausedLine = await stateShown();
  const linesPaused = s.output.length;
  await sleep(1000);
  check(/^state \d+ [0-9a-f]{16}$/.test(pausedLine) && s.output.length === linesPaused,
        `Space pauses: no report in a second, and the state shows (${pausedLine})`);
  await page.click('[data-key="step"]');
  const stepped = await stateShown();
  check(Number(stepped.split(' ')[1]) === Number(pausedLine.split(' ')[1]) + 1 &&
        stepped.split(' ')[2] !== pausedLine.split(' ')[2],
        `Step takes one step (${stepped})`);
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  check(await s.run(3) && await stateShown() === '', 'Space again resumes');

  // The browser takes the context away and gives it back: the simulation goes on throughout, and
  // the figures come back.
  await page.evaluate(() => {
    window.loseContext = document.getElementById('canvas').getContext('webgl')
      .getExtension('WEBGL_lose_context');
    window.loseContext.loseContext();
  });
  check(await s.run(60), 'report lines go on while the context is lost');
  const lostText = await page.evaluate(() => document.getElementById('status').textContent);
  check(/took the graphics away/.test(lostText), `the page says so (${lostText})`);
  await page.evaluate(() => window.loseContext.restoreContext());
  check(await s.run(120), 'report lines go on after it is given back');
  const restored = await s.capture();
  const [torsosBack, headsBack] = restored.torsosAndHeads();
  check(torsosBack === 100 && headsBack === 100,
        `the hundred figures are drawn again (${torsosBack}, ${headsBack})`);

  // Hidden, the page gets no frames: no report comes, and when it is shown again its SCR still
  // tells the simulation's speed rather than counting the hidden seconds as wall time. Reset
  // starts SCR's clock afresh: 2 s run, 4 s hidden, 2 s run; counted, the hidden seconds would
  // halve it.
  await page.focus('#canvas');
  await page.keyboard.press('Backspace');
  await sleep(2000);
  const lastScr = () => Number(s.output[s.output.length - 1].slice(4));
  const scrBefore = lastScr();
  const other = await browser.newPage();
  await other.bringToFront();
  const linesWhenHidden = s.output.length;
  await sleep(4000);
  check(s.output.length === linesWhenHidden, `a hidden page reports nothing (${s.output.length - linesWhenHidden} lines)`);
  await page.bringToFront();
  await other.close();
  check(await s.run(3), 'shown again, it reports');
  await sleep(2000);
  const scrAfter = lastScr();
  check(scrAfter > 0.75 * scrBefore, `the hidden seconds are not counted (SCR ${scrBefore} before, ${scrAfter} after)`);


  const notReports = s.output.filter((line) => !isReportLine(line));
  check(notReports.length === 0, `every line of output is a report line ${notReports.slice(0, 3)}`);
  checkNoProblems(s, 'desktop');
  console.log(`${s.output.length} report lines; the last: ${s.output[s.output.length - 1]}`);
  await page.close();
}

// The steps a second of a page, over seconds s.
async function stepsPerSecond(page, seconds) {
  const before = await page.evaluate(() => [Module._figures_steps(), performance.now()]);
  await sleep(seconds * 1000);
  const after = await page.evaluate(() => [Module._figures_steps(), performance.now()]);
  return (after[0] - before[0]) / (after[1] - before[1]) * 1000;
}

// By default the page runs in real time: physics' own time (0.021 s a step) follows the clock,
// never ahead of it, at most 1 / 0.021 steps a second, and the rate shown beside SCR says how
// near it comes (a busy machine falls short, and the page says so); the selector halves it;
// ] goes back to real time and then to as fast as it goes. What a busy machine cannot give is
// not asked of it.
async function pace(browser) {
  const s = await openPage(browser, { width: 1280, height: 800 });
  const { page } = s;
  const realTime = 1 / 0.021;  // steps a second
  check(await s.run(30), 'pace: report lines arrive');
  await sleep(1000);
  const shown = await page.evaluate(() => [document.getElementById('speed').value,
                                           document.getElementById('pace').textContent]);
  check(shown[0] === '1' && shown[1] === 'real time', `real time by default, shown as ${shown}`);
  const real = await stepsPerSecond(page, 4);
  const rate = await page.evaluate(() => document.getElementById('rate').textContent);
  const rateShown = Number((rate.match(/physics ([0-9.]+)/) || [])[1]);
  // Never ahead: over 4 s at most the steps due and the few that a held-up frame makes up.
  check(real <= realTime * 1.05 + 1, `never ahead of real time: ${real.toFixed(1)} steps a second`);
  check(Number.isFinite(rateShown) && rateShown <= 1.05 &&
        Math.abs(rateShown - real / realTime) < 0.2,
        `the rate shown (${rate}) is the steps' (${(real / realTime).toFixed(2)} of real time)`);
  await page.select('#speed', '0.5');
  await sleep(500);
  const half = await stepsPerSecond(page, 4);
  check(half <= realTime * 0.5 * 1.05 + 1, `the selector halves it: ${half.toFixed(1)} steps a second`);
  await page.focus('#canvas');
  await page.keyboard.press(']');
  await page.keyboard.press(']');
  const fast = await stepsPerSecond(page, 2);
  const after = await page.evaluate(() => document.getElementById('speed').value);
  check(after === 'fast' && fast > half, `] twice: as fast as it goes (${fast.toFixed(0)} steps a second, ${after})`);
  checkNoProblems(s, 'pace');
  await page.close();
}

// A page opened in a background tab is hidden from its start: when it is first shown, the
// seconds before do not count. In real time SCR is then 1 (counted, 5 s hidden against 2 s shown
// would leave it at about a third).
async function startsHidden(browser) {
  const front = await browser.newPage();
  const page = await browser.newPage();
  await front.bringToFront();
  const output = [];
  page.on('console', (m) => { if (m.type() === 'log') output.push(m.text()); });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  const hidden = await page.evaluate(() => document.visibilityState);
  await sleep(5000);
  await page.bringToFront();
  await front.close();
  for (let waited = 0; output.length < 3 && waited < 60000; waited += 50) await sleep(50);
  await sleep(2000);
  const scr = output.length > 0 ? Number(output[output.length - 1].slice(4)) : 0;
  check(hidden === 'hidden' && scr > 0.7,
        `a page that starts hidden counts no time before it is shown (${hidden}; SCR ${scr})`);
  await page.close();
}

async function phone(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen);
  const { page } = s;
  check(await s.run(30), 'phone: report lines arrive');
  checkCanvas(await canvasLayout(page), screen, 0.9 * screen.width, 'phone');
  await checkButtons(page, 'phone');
  const tap = (selector) => async () => {
    await page.$eval(selector, (b) => b.scrollIntoView({ block: 'center' }));
    await page.tap(selector);
  };
  const right = await swingAfter(s, tap('[data-key="right"]'));
  const left = await swingAfter(s, tap('[data-key="left"]'));
  check(left + 0.01 < right, `phone: a tap on Right, then on Left, swings the figures as the keys do (${right.toFixed(3)}, ${left.toFixed(3)})`);

  // A finger takes figure 45 (column 4, row 5, its pivot at (-3, 5)) by its torso and drags it
  // up and to the right; the figure follows, its torso's angle turning.
  await page.evaluate(() => window.scrollTo(0, 0));
  const layout = await canvasLayout(page);
  const toScreen = (x, y) => {
    const scale = 1.0 / Math.tan((22.5 * Math.PI) / 180.0) / 110.0 * (layout.width / 2);
    return [layout.left + layout.width / 2 + x * scale, layout.top + layout.height / 2 - (y + 2.0) * scale];
  };
  const [x0, y0] = toScreen(-3.0, 3.4);
  await page.touchscreen.touchStart(x0, y0);
  for (let i = 1; i <= 10; i += 1) {
    const [x, y] = toScreen(-3.0 + i, 3.4 + 1.2 * i);
    await page.touchscreen.touchMove(x, y);
    await sleep(80);
  }
  await s.run(30);
  const heldLine = (await sessionText(page)).split('\n').find((l) => / grab /.test(l)) || '';
  await page.touchscreen.touchEnd();
  await s.run(3);
  const lines = (await sessionText(page)).split('\n');
  check(/^\d+ grab 45 0 /.test(heldLine) && lines.some((l) => / move /.test(l)) &&
        lines.some((l) => / release$/.test(l)),
        `phone: a finger takes figure 45 by its torso, drags it and lets go (${heldLine})`);

  // Space on the canvas pauses and scrolls nothing; Save session downloads what was done, and
  // the runner with the same table replays it to the state that the page shows.
  await page.evaluate(() => window.scrollTo(0, 0));
  const scrollable = await page.evaluate(() => document.scrollingElement.scrollHeight > innerHeight);
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Space');
  await sleep(300);
  const scrolled = await page.evaluate(() => window.scrollY);
  check(scrollable && scrolled === 0, `phone: Space and Backspace scroll nothing (${scrolled})`);
  await tap('#pause')();
  const shown = await page.evaluate(() => document.getElementById('state').textContent);
  fs.rmSync(downloads, { recursive: true, force: true });
  fs.mkdirSync(downloads, { recursive: true });
  const cdp = await page.target().createCDPSession();
  await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await tap('#save')();
  const file = path.join(downloads, 'figures-session.txt');
  for (let waited = 0; !fs.existsSync(file) && waited < 10000; waited += 100) await sleep(100);
  let replayed = '';
  try {
    replayed = execFileSync(exactRunner, ['--replay', file], { encoding: 'utf8' }).trim().split('\n').pop();
  } catch (e) {
    replayed = `failed: ${e.message}`;
  }
  check(/^state \d+ [0-9a-f]{16}$/.test(shown) && replayed === shown,
        `phone: the saved session replays natively to the page's state (${shown}; ${replayed})`);
  checkNoProblems(s, 'phone');
  await page.close();
}

// The session that the page has recorded so far.
function sessionText(page) {
  return page.evaluate(() => Module.UTF8ToString(Module._figures_session()));
}

// Frame N drawn both ways: ?frame=N stops there and says FRAME=N on the console.
async function frames(browser) {
  const frameOf = async (query, n) => {
    const s = await openPage(browser, { width: 1280, height: 800 }, query);
    let stopped = false;
    s.page.on('console', (m) => { if (m.text() === `FRAME=${n}`) stopped = true; });
    for (let waited = 0; !stopped && waited < 60000; waited += 50) await sleep(50);
    check(stopped, `${query} stops at frame ${n}`);
    const picture = await s.capture();
    checkNoProblems(s, query);
    await s.page.close();
    return picture;
  };
  for (const n of [1, 40]) {
    const immediate = await frameOf(`?frame=${n}&draw=immediate`, n);
    const batched = await frameOf(`?frame=${n}`, n);
    const [torsos, heads] = immediate.torsosAndHeads();
    check(torsos === 100 && heads === 100, `frame ${n} shows the figures (${torsos}, ${heads})`);
    // The browser's software renderer snaps corners to its subpixel grid and takes the texture
    // coordinates from the snapped corners; with the sprites shrunk some 30 times, a corner that
    // the two ways compute a rounding apart can land one step over and turn the outline of a
    // sprite's edge (the alpha test) in a pixel or two. Every other pixel differs by at most 1/100.
    let differing = 0, beyond = 0, largest = 0;
    for (let i = 0; i < immediate.data.length; i += 4) {
      let d = 0;
      for (let c = 0; c < 3; c += 1) d = Math.max(d, Math.abs(immediate.data[i + c] - batched.data[i + c]));
      differing += d > 0;
      beyond += d > 2;
      largest = Math.max(largest, d);
    }
    check(immediate.width === batched.width && beyond <= 4,
          `frame ${n} drawn both ways: ${differing} of ${immediate.width * immediate.height} pixels ` +
          `differ, ${beyond} by more than 1/100 (the most ${largest}/255)`);
  }
}

// The page's words where the program cannot run: after a while, what the status says.
async function statusWhen(browser, prepare) {
  const page = await browser.newPage();
  await prepare(page);
  await page.goto(url);
  await sleep(3000);
  const [text, hidden] = await page.evaluate(() =>
    [document.getElementById('status').textContent, document.getElementById('status').hidden]);
  await page.close();
  return hidden ? '' : text;
}

async function problems(browser) {
  const noModule = await statusWhen(browser, async (page) => {
    await page.setRequestInterception(true);
    page.on('request', (r) => (r.url().endsWith('figures.wasm') ? r.abort() : r.continue()));
  });
  check(/^The program could not be loaded/.test(noModule), `without its module the page says so (${noModule})`);
  const noWebGL = await launchChromium(puppeteer, '--disable-webgl');
  try {
    const text = await statusWhen(noWebGL, async () => {});
    check(/cannot draw with WebGL/.test(text), `without WebGL the page says so (${text})`);
  } finally {
    await noWebGL.close();
  }
}

(async () => {
  const browser = await launchChromium(puppeteer);
  try {
    await desktop(browser);
    await pace(browser);
    await startsHidden(browser);
    await phone(browser);
    await frames(browser);
    await problems(browser);
  } finally {
    await browser.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})().catch((e) => {
  console.log(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
