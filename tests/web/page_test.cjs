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
// A grid of 50 a side is drawn whole both ways; the held body is highlighted alike both ways;
// the home button brings the whole grid back after far pans, which keep figures in view; pausing
// moves no button; a phone on its side shows the whole canvas; a wrong address parameter is named
// as the address has it; keys scroll the page off the canvas; the controls that do nothing step
// aside and a machine that falls behind is told so; the download is compressed.
//
// The settings' sliders are recorded and their session replays natively and on the page itself;
// served cross-origin isolated the page steps with threads and two lanes to the same state as
// with one of each, and served plainly with one thread, saying why.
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

// A picture of the square canvas, side pixels wide, of a grid of gridSide figures a side: the
// 45-degree camera at (0, -2, 11 gridSide) looking at (0, -2, 0) puts scene point (x, y, 0) at
// pixelOf(x, y).
class Picture {
  constructor(png, gridSide = 10) {
    this.width = png.width;
    this.height = png.height;
    this.data = png.data;  // R G B A rows
    this.scale = 1.0 / Math.tan((22.5 * Math.PI) / 180.0) / (11.0 * gridSide) * (png.width / 2);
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
  // Pixels that are not white in the box, as countInBox takes it.
  drawnInBox(x, y, left, right, below, above) {
    const [cx, cy] = this.pixelOf(x, y);
    let n = 0;
    for (let row = Math.trunc(cy - above * this.scale); row <= Math.trunc(cy + below * this.scale); row += 1) {
      for (let col = Math.trunc(cx - left * this.scale); col <= Math.trunc(cx + right * this.scale); col += 1) {
        if (row >= 0 && row < this.height && col >= 0 && col < this.width) n += !this.isWhite(col, row);
      }
    }
    return n;
  }
  // A point of the canvas (as a share of its width and height) with nothing drawn for radius
  // (a share of the width) about it, searched from the top right; null if there is none.
  emptySpot(radius) {
    const r = Math.ceil(radius * this.width);
    for (let row = r; row < this.height - r; row += r) {
      for (let col = this.width - r - 1; col >= r; col -= r) {
        let empty = true;
        for (let y = row - r; empty && y <= row + r; y += 1) {
          for (let x = col - r; empty && x <= col + r; x += 1) empty = this.isWhite(x, y);
        }
        if (empty) return [col / this.width, row / this.height];
      }
    }
    return null;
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
// The first visit's hint lies over the canvas: hint 'seen' leaves it out, 'new' makes the visit
// a first one, 'asIs' leaves the browser's memory of it alone.
async function openPage(browser, viewport, query = '', hint = 'seen', base = url) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (hint !== 'asIs') {
    await page.evaluateOnNewDocument((seen) => {
      if (seen) localStorage.setItem('figures-hint-seen', '1');
      else localStorage.removeItem('figures-hint-seen');
    }, hint === 'seen');
  }
  const output = [];  // the program's standard output, as console.log lines
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'log') output.push(m.text());
    else if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });
  await page.goto(base + query);
  // Until count more report lines have arrived (or a minute has passed).
  const run = async (count) => {
    const target = output.length + count;
    for (let waited = 0; output.length < target && waited < 60000; waited += 50) await sleep(50);
    return output.length >= target;
  };
  const capture = async (side = 10) => {
    const canvas = await page.$('#canvas');
    return new Picture(PNG.sync.read(await canvas.screenshot({ type: 'png' })), side);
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
  // One progress for the whole load, never going back, then the start.
  const said = await page.evaluate(() => statusHistory);
  const loading = said.filter((t) => t.startsWith('Loading'));
  const shares = loading.map((t) => Number((/^Loading: (\d+)%$/.exec(t) || [])[1]));
  check(shares.length > 0 && shares.every((p, i) => Number.isFinite(p) && (i === 0 || p > shares[i - 1])) &&
        said.slice(loading.length).every((t) => /^Starting/.test(t)),
        `the page said how far it loaded, as one share that grows (${said.join(' / ')})`);
  checkCanvas(await canvasLayout(page), screen, 400, 'desktop');
  await sleep(1200);  // a second's frames counted
  const [report, fps, statusHidden] = await page.evaluate(() =>
    [document.getElementById('report').textContent, document.getElementById('fps').textContent,
     document.getElementById('status').hidden]);
  const reportLine = report.replace(/ since the start$/, '');
  check(isReportLine(reportLine) && s.output.includes(reportLine) && report.endsWith(' since the start'),
        `the page shows the latest report, said to count from the start (${report})`);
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
// seconds before do not count. In real time SCR is then 0.5 (counted, 5 s hidden against 2 s shown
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
  check(hidden === 'hidden' && scr > 0.35,
        `a page that starts hidden counts no time before it is shown (${hidden}; SCR ${scr})`);
  await page.close();
}

// The last line of the native exact-table runner replaying a session file (with a model file,
// where one is given).
function nativeReplay(session, model) {
  const args = (model ? ['--model', model] : []).concat(['--replay', session]);
  try {
    return execFileSync(exactRunner, args, { encoding: 'utf8' }).trim().split('\n').pop();
  } catch (e) {
    return `failed: ${e.message}`;
  }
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
  // up and to the right; the figure follows, its torso's angle turning. Reset first: the figures
  // hang as at the start, whatever the swings above left them doing.
  await tap('[data-key="reset"]')();
  await s.run(3);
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
  const replayed = nativeReplay(file);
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

// Frame 1 of a grid of 50 a side, drawn both ways: every one of its 50 columns of figures is
// drawn (the batched drawing's quads go past the reach of 16-bit indices, 16,384 quads), and
// the two pictures have as many drawn pixels within 1%.
async function bigGrid(browser) {
  const side = 50;
  const pictures = {};
  for (const draw of ['batched', 'immediate']) {
    const s = await openPage(browser, { width: 1280, height: 800 }, `?grid=${side}&frame=1&draw=${draw}`);
    let stopped = false;
    s.page.on('console', (m) => { if (m.text() === 'FRAME=1') stopped = true; });
    for (let waited = 0; !stopped && waited < 60000; waited += 50) await sleep(50);
    const picture = await s.capture(side);
    pictures[draw] = picture;
    const columns = [];
    for (let c = 0; c < side; c += 1) {
      columns.push(picture.drawnInBox(8 * c - (4 * side - 5), 0, 2, 2, 4.5 * side, 4.5 * side));
    }
    const least = Math.min(...columns), most = Math.max(...columns);
    check(stopped && least > most / 4,
          `grid ${side}, ${draw}: every column of figures is drawn (drawn pixels a column: ` +
          `${least} to ${most}; blank: ${columns.map((n, c) => (n === 0 ? c : -1)).filter((c) => c >= 0).length})`);
    checkNoProblems(s, `grid ${side}, ${draw}`);
    await s.page.close();
  }
  const drawn = (p) => p.width * p.height - p.whitePixels();
  const [b, i] = [drawn(pictures.batched), drawn(pictures.immediate)];
  check(Math.abs(b - i) <= 0.01 * Math.max(b, i),
        `grid ${side}: both drawings draw as many pixels within 1% (${b}, ${i})`);
}

// The held body is drawn clearly otherwise, the same way in both drawings: paused, a press on
// figure 45's torso (its pivot at (-3, 5)) takes hold of it, and the torso's own colour gives
// way to the highlight's mix with it.
async function heldBody(browser) {
  const highlight = [255, 153, 0], weight = 0.65;  // kHighlightColour
  const tinted = torsoColour.map((c, i) => Math.round(weight * highlight[i] + (1 - weight) * c));
  const counts = {};
  for (const draw of ['batched', 'immediate']) {
    const s = await openPage(browser, { width: 1280, height: 800 }, `?draw=${draw}`);
    const { page } = s;
    await s.run(3);
    await page.focus('#canvas');
    await page.keyboard.press('Space');
    await sleep(300);
    const torso = (p, colour) => p.countInBox(-3.0, 5.0, 1.5, 1.5, 2.5, 0.5, colour);
    const before = await s.capture();
    const layout = await canvasLayout(page);
    const [x, y] = before.pixelOf(-3.0, 3.4).map((v) => v * layout.width / before.width);
    await page.mouse.move(layout.left + x, layout.top + y);
    await page.mouse.down();
    await sleep(300);
    const held = await s.capture();
    await page.mouse.up();
    await sleep(300);
    const after = await s.capture();
    const session = await sessionText(page);
    counts[draw] = torso(held, tinted);
    check(/ grab 45 0 /.test(session) && torso(before, torsoColour) > 20 &&
          torso(held, torsoColour) < torso(before, torsoColour) / 10 &&
          torso(held, tinted) > torso(before, torsoColour) / 2 &&
          torso(after, torsoColour) === torso(before, torsoColour),
          `${draw}: the held torso is drawn in the highlight (torso-coloured pixels ` +
          `${torso(before, torsoColour)} before, ${torso(held, torsoColour)} held, ` +
          `${torso(after, torsoColour)} let go; highlighted ${torso(held, tinted)})`);
    checkNoProblems(s, `held body, ${draw}`);
    await page.close();
  }
  check(Math.abs(counts.batched - counts.immediate) <= 0.1 * Math.max(counts.batched, counts.immediate),
        `both drawings highlight it alike (${counts.batched}, ${counts.immediate})`);
}

// On a phone: paused, zoomed in with the wheel, drags on empty space toward the lower left
// cannot take the figures out of view; the home button, there only while the view is not the
// whole grid, brings the whole grid back.
async function homeButton(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen);
  const { page } = s;
  await s.run(3);
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  const layout = await canvasLayout(page);
  const homeShown = () => page.evaluate(() => !document.getElementById('home').hidden);
  const shownAtFirst = await homeShown();
  await page.mouse.move(layout.left + layout.width / 2, layout.top + layout.height / 2);
  for (let i = 0; i < 6; i += 1) await page.mouse.wheel({ deltaY: -100 });
  await sleep(300);
  const shownZoomed = await homeShown();
  let drags = 0;
  for (let i = 0; i < 6; i += 1) {
    const spot = (await s.capture()).emptySpot(0.035);
    if (spot === null) break;
    const [x, y] = [layout.left + spot[0] * layout.width, layout.top + spot[1] * layout.height];
    await page.touchscreen.touchStart(x, y);
    for (let k = 1; k <= 5; k += 1) {
      await page.touchscreen.touchMove(Math.max(layout.left + 1, x - 60 * k), Math.min(layout.bottom - 1, y + 60 * k));
    }
    await page.touchscreen.touchEnd();
    await sleep(200);
    drags += 1;
  }
  const far = await s.capture();
  const drawn = far.width * far.height - far.whitePixels();
  const grabbed = / grab /.test(await sessionText(page));
  check(drags === 6 && !grabbed && drawn > 0.005 * far.width * far.height,
        `phone: ${drags} far drags leave figures in view (${(100 * drawn / far.width / far.height).toFixed(1)}% drawn, grabbed: ${grabbed})`);
  const home = await page.$eval('#home', (b) => {
    const r = b.getBoundingClientRect();
    return { width: r.width, height: r.height, name: b.getAttribute('aria-label') };
  });
  // Clicked: a tap this soon after the drags would only stop their fling in the browser.
  await page.click('#home');
  await sleep(300);
  const [torsos, heads] = (await s.capture()).torsosAndHeads();
  const shownAtHome = await homeShown();
  check(!shownAtFirst && shownZoomed && !shownAtHome && home.width >= 44 && home.height >= 44 &&
        torsos === 100 && heads === 100,
        `phone: the home button (${home.width} by ${home.height}, "${home.name}"; shown at first ` +
        `${shownAtFirst}, zoomed ${shownZoomed}, after ${shownAtHome}) shows the whole grid again (${torsos}, ${heads})`);
  checkNoProblems(s, 'home button');
  await page.close();
}

// On a phone, pausing and going on move no button, nor the selectors.
async function buttonsStay(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen);
  const { page } = s;
  await s.run(3);
  await sleep(1500);  // the rate and the frames a second are shown
  const boxes = () => page.$$eval('#controls button, #session button, #session select', (all) =>
    all.map((b) => { const r = b.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round).join(','); }).join(' '));
  const running = await boxes();
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  await sleep(1500);
  const paused = await boxes();
  const state = await page.evaluate(() => document.getElementById('state').textContent);
  check(/^state /.test(state) && paused === running,
        `phone: the buttons stay where they are when paused (${state}; ${running === paused ? 'the same' : `${running} / ${paused}`})`);
  await page.close();
}

// A first visit on a phone: a short hint over the canvas (drag, pinch, the home button) until
// the first touch of it, and not again. A grid chosen with nothing done starts at once; with
// something done the page asks first: keep this grid, start the new one, or save and start it.
async function firstVisit(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen, '', 'new');
  const { page } = s;
  await s.run(3);
  const hintBox = () => page.evaluate(() => {
    const hint = document.getElementById('hint');
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    if (hint.hidden) return 'hidden';
    const r = hint.getBoundingClientRect();
    return r.top >= canvas.top && r.bottom <= canvas.bottom && /Drag a figure/.test(hint.textContent)
      ? 'over the canvas' : `elsewhere (${r.top}..${r.bottom} of ${canvas.top}..${canvas.bottom})`;
  });
  const before = await hintBox();
  const layout = await canvasLayout(page);
  await page.touchscreen.tap(layout.left + 20, layout.top + 20);
  await sleep(300);
  const after = await hintBox();
  check(before === 'over the canvas' && after === 'hidden',
        `phone: a first visit's hint lies over the canvas until the first touch (${before}; ${after})`);
  // Seen once, the hint does not come again.
  const again = await openPage(browser, screen, '', 'asIs');
  await again.run(3);
  const hidden = await again.page.evaluate(() => document.getElementById('hint').hidden);
  check(hidden, 'phone: a page seen before shows no hint');
  await again.page.close();

  // Something done (a key), then another grid chosen: the page asks, and keeping the grid stays.
  await page.$eval('[data-key="right"]', (b) => b.click());
  await s.run(3);
  await page.select('#grid', '5');
  await sleep(300);
  const asked = await page.evaluate(() => !document.getElementById('gridPrompt').hidden);
  await page.click('#gridStay');
  await sleep(300);
  const stayed = await page.evaluate(() => [location.search, document.getElementById('grid').value,
                                            document.getElementById('gridPrompt').hidden]);
  check(asked && stayed[0] === '' && stayed[1] === '10' && stayed[2],
        `phone: another grid with something done asks first, and Keep stays (${asked}; ${stayed})`);
  // Start it: the new grid, at the speed chosen.
  await page.select('#speed', '0.5');
  await page.select('#grid', '5');
  await sleep(300);
  await Promise.all([page.waitForNavigation(), page.click('#gridGo')]);
  const address = await page.evaluate(() => location.search);
  check(/grid=5/.test(address) && /speed=0.5/.test(address),
        `phone: Start it starts the new grid at the chosen speed (${address})`);
  await page.close();
}

// A bundled model from the menu (?model=): its links drawn in their colours, stepped with the
// keys, and the session saved from the page replays natively, with the same file, to the state
// that the page shows.
// The pixels of a double pendulum's two links in a picture: its red upper and blue lower ones, and
// the first red pixel from the top left.
// The red and blue pixels of the double pendulums' links, and a red one inside a link (its eight
// neighbours red too: off an edge and off a joint's dot), if any.
function linkPixels(picture) {
  let red = 0, blue = 0, redAt = null;
  const isRed = (x, y) => {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
    const [r, g, b] = picture.at(x, y);
    return r > 150 && g < 90 && b < 90;
  };
  const inside = (x, y) => {
    for (let dy = -1; dy <= 1; dy += 1) {
      for (let dx = -1; dx <= 1; dx += 1) if (!isRed(x + dx, y + dy)) return false;
    }
    return true;
  };
  for (let y = 0; y < picture.height; y += 1) {
    for (let x = 0; x < picture.width; x += 1) {
      const [r, g, b] = picture.at(x, y);
      if (isRed(x, y)) {
        red += 1;
        if (!redAt && inside(x, y)) redAt = [x, y];
      }
      if (b > 150 && r < 90 && g < 120) blue += 1;
    }
  }
  return { red, blue, redAt };
}

async function models(browser) {
  const s = await openPage(browser, { width: 1280, height: 800 }, '?model=double_pendulum&grid=3&speed=fast');
  const { page } = s;
  check(await s.run(30), 'models: report lines arrive');
  await page.focus('#canvas');
  await page.keyboard.press('ArrowLeft');
  await s.run(30);
  await page.keyboard.press('Space');
  await sleep(500);
  const picture = await s.capture(3);
  const { red, blue, redAt } = linkPixels(picture);
  // An upper (red) link taken with the mouse where it is drawn and pulled while the figures run.
  if (redAt) {
    const layout = await canvasLayout(page);
    const [x, y] = redAt.map((v) => v * layout.width / picture.width);
    await page.mouse.move(layout.left + x, layout.top + y);
    await page.mouse.down();
    await page.mouse.move(layout.left + x + 40, layout.top + y - 30, { steps: 4 });
    await page.keyboard.press('Space');
    await s.run(30);
    await page.mouse.up();
    await s.run(6);
    await page.keyboard.press('Space');
    await sleep(500);
  }
  const shown = await page.evaluate(() => document.getElementById('state').textContent);
  const selected = await page.evaluate(() => document.getElementById('model').value);
  const text = await sessionText(page);
  const file = path.join(downloads, 'model-session.txt');
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(file, text);
  const model = path.resolve(__dirname, '../../models/double_pendulum.urdf');
  const replayed = nativeReplay(file, model);
  check(selected === 'double_pendulum' && / model double_pendulum /.test(text.split('\n')[0]) &&
        red > 20 && blue > 20,
        `models: the double pendulum chosen, its links drawn (${selected}; ${red} red, ${blue} blue pixels)`);
  check(/ grab \d+ 0 /.test(text) && / release\n/.test(text),
        `models: a press on an upper link takes hold of it (${text.split('\n').filter((l) => / grab | release/.test(l))})`);
  check(/^state \d+ [0-9a-f]{16}$/.test(shown) && shown === replayed,
        `models: its session replays natively to the page's state (${shown}; ${replayed})`);
  checkNoProblems(s, 'models');
  await page.close();

  // A file of one's own, chosen with the file input: the page starts again with it, and its
  // session replays natively with the same file.
  const own = await openPage(browser, { width: 1280, height: 800 }, '?grid=2&speed=fast');
  check(await own.run(3), 'models: a page to load a file into');
  const tree = path.resolve(__dirname, '../../models/tree.urdf');
  const input = await own.page.$('#modelFile');
  await Promise.all([own.page.waitForNavigation(), input.uploadFile(tree)]);
  const ownOutput = [];
  own.page.on('console', (m) => { if (m.type() === 'log') ownOutput.push(m.text()); });
  for (let waited = 0; ownOutput.length < 20 && waited < 60000; waited += 50) await sleep(50);
  await own.page.focus('#canvas');
  await own.page.keyboard.press('Space');
  await sleep(500);
  const ownShown = await own.page.evaluate(() => [location.search, document.getElementById('state').textContent,
                                                  document.getElementById('model').value]);
  const ownFile = path.join(downloads, 'file-session.txt');
  fs.writeFileSync(ownFile, await sessionText(own.page));
  const ownReplayed = nativeReplay(ownFile, tree);
  check(/model=file/.test(ownShown[0]) && ownShown[2] === 'file' && ownShown[1] === ownReplayed,
        `models: a file chosen starts the page with it, and its session replays natively (${ownShown}; ${ownReplayed})`);
  await own.page.close();

  // A lost graphics context given back: the model is drawn again, whichever drawing the figure
  // would take.
  for (const draw of ['batched', 'immediate']) {
    const lost = await openPage(browser, { width: 1280, height: 800 }, `?model=double_pendulum&grid=3&draw=${draw}`);
    check(await lost.run(3), `models, ${draw}: report lines arrive`);
    await lost.page.evaluate(() => {
      window.loseContext = document.getElementById('canvas').getContext('webgl')
        .getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await lost.run(20);
    await lost.page.evaluate(() => window.loseContext.restoreContext());
    await lost.run(60);
    const back = linkPixels(await lost.capture());
    check(back.red > 20 && back.blue > 20,
          `models, ${draw}: drawn again after a lost context (${back.red} red, ${back.blue} blue pixels)`);
    await lost.page.close();
  }
}

// A phone on its side (844 by 390): the canvas lies inside the screen, whole.
async function landscape(browser) {
  const screen = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
  const s = await openPage(browser, screen);
  check(await s.run(3), 'landscape: report lines arrive');
  checkCanvas(await canvasLayout(s.page), screen, 0.9 * screen.height - 24, 'landscape');
  checkNoProblems(s, 'landscape');
  await s.page.close();
}

// A wrong parameter of the page's address stops it with a message that names the parameter as
// the address has it; the selectors still show a good grid and speed, and choosing one starts
// a page that runs, the wrong parameter left out.
async function addressErrors(browser) {
  const table = [
    { query: '?grid=abc&speed=0.5', name: 'grid', choose: ['#grid', '5'], expect: { grid: '5', speed: '0.5' } },
    { query: '?grid=500', name: 'grid' },
    { query: '?speed=2', name: 'speed', choose: ['#speed', 'fast'], expect: { speed: 'fast' } },
    { query: '?draw=fancy', name: 'draw' },
    { query: '?frame=x', name: 'frame' },
  ];
  for (const row of table) {
    const s = await openPage(browser, { width: 1280, height: 800 }, row.query);
    const { page } = s;
    const problem = () => page.evaluate(() => document.getElementById('status').classList.contains('problem'));
    for (let waited = 0; !(await problem()) && waited < 30000; waited += 100) await sleep(100);
    const [text, grid, speed] = await page.evaluate(() => [document.getElementById('status').textContent,
      document.getElementById('grid').value, document.getElementById('speed').value]);
    check(text.includes(`?${row.name}=`) && !text.includes('--') && grid !== '' && speed !== '',
          `${row.query}: the message names ?${row.name}= ("${text}"; the selectors show ${grid}, ${speed})`);
    if (row.choose) {
      await Promise.all([page.waitForNavigation({ timeout: 15000 }).catch(() => null), page.select(...row.choose)]);
      const query = new URL(page.url()).searchParams;
      const ran = await s.run(3);
      const kept = Object.entries(row.expect).every(([k, v]) => query.get(k) === v);
      const dropped = row.name in row.expect || !query.has(row.name);
      check(ran && kept && dropped, `${row.query}: choosing ${row.choose[1]} starts a page that runs (${page.url()})`);
    }
    await page.close();
  }
}

// The keys: with a button focused, Page Down, End and the arrow down scroll the page and the
// simulation takes none of them; on the canvas the arrow is the simulation's and scrolls
// nothing. A button clicked with the mouse gives the keys back: Space then pauses, rather than
// pressing it again.
async function keys(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen, '?speed=fast');
  const { page } = s;
  await s.run(3);
  const keyLines = async () => (await sessionText(page)).split('\n').filter((l) => / key /.test(l)).length;
  for (const key of ['PageDown', 'End', 'ArrowDown']) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.focus('[data-key="up"]');
    await page.evaluate(() => window.scrollTo(0, 0));
    const before = await keyLines();
    await page.keyboard.press(key);
    await sleep(400);
    const [scrolled, after] = [await page.evaluate(() => window.scrollY), await keyLines()];
    check(scrolled > 0 && after === before, `${key} on a button scrolls the page (${scrolled}) and is not the simulation's (${after - before} keys)`);
  }
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.focus('#canvas');
  const before = await keyLines();
  await page.keyboard.press('ArrowDown');
  await s.run(2);
  const [scrolled, after] = [await page.evaluate(() => window.scrollY), await keyLines()];
  check(scrolled === 0 && after === before + 1, `ArrowDown on the canvas is the simulation's (${after - before} keys) and scrolls nothing (${scrolled})`);
  await page.click('[data-key="left"]');
  await s.run(2);
  const clicked = await keyLines();
  await page.keyboard.press('Space');
  await sleep(300);
  const [paused, afterSpace] = [await page.evaluate(() => Module._figures_paused()), await keyLines()];
  check(clicked === after + 1 && paused === 1 && afterSpace === clicked,
        `after a click on Left, Space pauses (${paused}) and presses nothing again (${afterSpace - clicked} keys)`);
  checkNoProblems(s, 'keys');
  await page.close();
}

// The pace told truthfully: at a chosen speed More steps and Fewer steps do nothing, and Step
// does nothing while running: those buttons step aside (disabled, with a title that says why).
// A machine whose steps fall well short of the chosen speed is told so beside it, and one that
// keeps up is not: the steps that the page counts are made to keep up exactly, then to stand
// still (a machine that cannot step at all), then to keep up again, whatever this machine does.
async function paceTold(browser) {
  const s = await openPage(browser, { width: 1280, height: 800 });
  const { page } = s;
  await s.run(3);
  const states = () => page.$$eval('[data-key="slower"], [data-key="faster"], [data-key="step"]',
    (all) => all.map((b) => (b.disabled && b.title.length > 0 ? 'aside' : 'on')).join(' '));
  const paceText = () => page.evaluate(() => document.getElementById('pace').textContent);
  const table = [];
  table.push(['real time, running', await states(), 'aside aside aside']);
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  table.push(['real time, paused', await states(), 'aside aside on']);
  await page.keyboard.press('Space');
  await page.select('#speed', 'fast');
  table.push(['as fast as it goes, running', await states(), 'on on aside']);
  await page.select('#speed', '1');
  for (const [what, got, expected] of table) {
    check(got === expected, `${what}: Fewer steps, More steps and Step are ${got}`);
  }
  const keepUp = () => page.evaluate(() => {
    Module._figures_steps = () => performance.now() / 1000 / Module._figures_physics_per_step();
  });
  await keepUp();
  await sleep(5000);
  const keepingUp = await paceText();
  await page.evaluate(() => {
    const frozen = Module._figures_steps();
    Module._figures_steps = () => frozen;
  });
  await sleep(5000);
  const fallingBehind = await paceText();
  await keepUp();
  await sleep(5000);
  const again = await paceText();
  check(!/behind/.test(keepingUp) && /falls behind/.test(fallingBehind) && !/behind/.test(again),
        `a machine that falls behind is told so ("${keepingUp}", "${fallingBehind}", "${again}")`);
  checkNoProblems(s, 'pace told');
  await page.close();
}

// The download is compressed: the program, its pictures, its script and the page itself come
// gzip-encoded, each in fewer bytes than it holds.
async function compressed(browser) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  const encodings = {};
  page.on('response', (r) => { encodings[new URL(r.url()).pathname] = r.headers()['content-encoding']; });
  await page.goto(url);
  await page.waitForFunction(() => running, { timeout: 60000 });
  const sizes = await page.evaluate(() => performance.getEntriesByType('navigation').concat(
    performance.getEntriesByType('resource')).map((e) => [new URL(e.name).pathname, e.transferSize, e.decodedBodySize]));
  // Served cross-origin isolated: the build with threads, its workers' script too.
  for (const file of ['/', '/threads/figures.js', '/threads/figures.wasm', '/threads/figures.data',
                      '/threads/figures.worker.js']) {
    const [, sent, held] = sizes.find(([name]) => name === file) || [file, 0, 0];
    check(encodings[file] === 'gzip' && held > 0 && sent < 0.8 * held,
          `${file} comes compressed (${encodings[file]}: ${sent} bytes sent for ${held})`);
  }
  await page.close();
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

// The page as a tool: a model parameter is checked by its exact name, and a link without its
// file says so, the figure running meanwhile; a refused file changes nothing and names itself;
// a menu gives the keys back and Escape closes the grid's prompt; a file dropped beside the
// figures freezes nothing; ?spread= is taken; the heading names the model and the grid; Up and
// Down step aside where they push nothing; paused, the page rests.
async function pageTool(browser) {
  const screen = { width: 1280, height: 800 };
  const notice = (page) => page.evaluate(() => (document.getElementById('notice').hidden ? '' :
    document.getElementById('noticeText').textContent));
  // No file kept from an earlier test: a ?model=file link then has none.
  const clean = await openPage(browser, screen);
  await clean.page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.deleteDatabase('figures');
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  }));
  await clean.page.close();
  for (const [query, said] of [['?model=nonexistent', /no model named \u201cnonexistent\u201d/],
                               ['?model=Pendulum', /no model named \u201cPendulum\u201d/],
                               ['?model=../index', /no model named \u201c\.\.\/index\u201d/],
                               ['?model=file', /names a model file of yours/]]) {
    const s = await openPage(browser, screen, query);
    const ran = await s.run(10);
    const text = await notice(s.page);
    const search = await s.page.evaluate(() => location.search);
    check(ran && said.test(text) && !/model=/.test(search),
          `${query}: said (${text}), the figure runs, the parameter dropped (${search})`);
    checkNoProblems(s, query);
    await s.page.close();
  }

  const s = await openPage(browser, screen, '?model=pendulum&grid=5&spread=0.5&speed=fast');
  const { page } = s;
  check(await s.run(10), 'tool: report lines arrive');
  const heading = await page.evaluate(() => document.querySelector('header p').textContent);
  check(/pendulum/.test(heading) && /5 by 5/.test(heading) && /1 rigid body/.test(heading),
        `tool: the heading names the model, its bodies and the grid (${heading})`);
  const limbs = await page.$$eval('[data-key="up"], [data-key="down"]', (b) => b.map((x) => x.disabled));
  check(limbs.every((d) => d), `tool: Up and Down step aside on a pendulum (${limbs})`);
  const first = (await sessionText(page)).split('\n')[0];
  check(/ spread 0\.5$/.test(first), `tool: ?spread= is taken and recorded (${first})`);
  await sleep(2500);
  const instruments = await page.evaluate(() => document.getElementById('instruments').textContent);
  check(/^Figure 0: kinetic -?[\d.e+-]+ J, potential -?[\d.e+-]+ J, total -?[\d.e+-]+ J \(fourth order, 24 substeps\); neighbours part at -?[\d.]+\/s; a step [\d.]+ ms, \d+ ns a figure; stepped by \d+ threads?, 2 lanes, kernel derived \(pendulum\.urdf\)$/.test(instruments),
        `tool: the instruments show the figure's energies and the neighbours' parting (${instruments})`);

  // A refused file: nothing restarts, the message names it.
  await page.focus('#canvas');
  await page.keyboard.press('ArrowRight');
  await s.run(5);
  const bad = path.join(downloads, 'my robot.urdf');
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(bad, '<robot name="r"><link name="a"/><joint name="j" type="prismatic">' +
                        '<parent link="a"/><child link="b"/></joint><link name="b"/></robot>');
  const before = await page.evaluate(() => [location.search, Module._figures_steps()]);
  const input = await page.$('#modelFile');
  await input.uploadFile(bad);
  await sleep(1000);
  const refused = await notice(page);
  const after = await page.evaluate(() => [location.search, Module._figures_steps()]);
  check(/my robot\.urdf/.test(refused) && /prismatic/.test(refused) && /Nothing changed/.test(refused) &&
        after[0] === before[0] && after[1] > before[1],
        `tool: a refused file leaves the page running as it was and names the file (${refused}; ${before} -> ${after})`);

  // A menu's choice gives the keys back: Space then pauses.
  await page.select('#speed', '1');
  await page.keyboard.press('Space');
  await sleep(300);
  const paused = await page.evaluate(() => Module._figures_paused());
  const pace = await page.evaluate(() => document.getElementById('pace').textContent);
  check(paused === 1 && /^paused/.test(pace), `tool: after a speed is chosen, Space pauses (${paused}; ${pace})`);
  // Paused, the page rests: few frames drawn in a second.
  const framesBefore = await page.evaluate(() => Module._figures_frames_drawn());
  await sleep(1000);
  const framesPaused = (await page.evaluate(() => Module._figures_frames_drawn())) - framesBefore;
  check(framesPaused < 5, `tool: paused, the page draws nothing new (${framesPaused} frames in 1 s)`);
  await page.keyboard.press('Space');

  // The grid's prompt (something was done) closes with Escape, the grid kept.
  await page.select('#grid', '2');
  const prompted = await page.evaluate(() => !document.getElementById('gridPrompt').hidden);
  await page.keyboard.press('Escape');
  const closed = await page.evaluate(() => [document.getElementById('gridPrompt').hidden,
                                            document.getElementById('grid').value]);
  check(prompted && closed[0] && closed[1] === '5', `tool: Escape closes the grid's prompt (${prompted}, ${closed})`);

  // A file dragged over the page shows the drop zone; dropped beside the canvas with nothing in
  // it, the zone goes and the page goes on drawing.
  const zone = await page.evaluate(() => {
    const carrying = new DataTransfer();
    carrying.items.add(new File(['<robot/>'], 'r.urdf'));
    document.querySelector('header').dispatchEvent(
      new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: carrying }));
    const shown = !document.getElementById('dropZone').hidden;
    const drop = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
    document.querySelector('header').dispatchEvent(drop);
    return [shown, document.getElementById('dropZone').hidden];
  });
  check(zone[0] && zone[1], `tool: a file dragged over the page shows the drop zone until dropped (${zone})`);
  const drawn = await page.evaluate(() => Module._figures_frames_drawn());
  await sleep(1000);
  const drawnAfter = await page.evaluate(() => Module._figures_frames_drawn());
  check(drawnAfter > drawn + 5, `tool: a drop beside the figures freezes nothing (${drawn} -> ${drawnAfter})`);
  checkNoProblems(s, 'tool');
  await page.close();

  // A model file of 12 MB (the double pendulum and a long comment), more than a tab's storage
  // holds: the page keeps it and starts again with it.
  const big = path.join(downloads, 'big pendulum.urdf');
  const urdf = fs.readFileSync(path.resolve(__dirname, '../../models/double_pendulum.urdf'), 'utf8');
  fs.writeFileSync(big, urdf.replace('<link name="world"/>',
                                     '<!--' + ' padding'.repeat(1500000) + ' --><link name="world"/>'));
  const b = await openPage(browser, screen, '?speed=fast');
  check(await b.run(5), 'tool, big file: report lines arrive');
  const bigInput = await b.page.$('#modelFile');
  await Promise.all([b.page.waitForNavigation({ timeout: 60000 }), bigInput.uploadFile(big)]);
  const started = await b.run(10);
  const [bigSearch, bigHeading] = await b.page.evaluate(() => [location.search, document.querySelector('header p').textContent]);
  check(started && /model=file/.test(bigSearch) && /double_pendulum/.test(bigHeading),
        `tool, big file: a 12 MB model file is kept and runs (${bigSearch}; ${bigHeading})`);
  checkNoProblems(b, 'tool, big file');
  await b.page.close();
}

// Two fingers on a phone pan and zoom the view together and never take hold of a figure.
async function twoFingers(browser) {
  const screen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const s = await openPage(browser, screen);
  const { page } = s;
  check(await s.run(10), 'two fingers: report lines arrive');
  await page.evaluate(() => window.scrollTo(0, 0));
  const layout = await canvasLayout(page);
  const cdp = await page.target().createCDPSession();
  const cx = layout.left + layout.width / 2, cy = layout.top + layout.height / 2;
  const points = (dx, spread) => [{ x: cx - spread + dx, y: cy, id: 1 }, { x: cx + spread + dx, y: cy, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(0, 40) });
  for (let i = 1; i <= 8; i += 1) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(8 * i, 40 + 6 * i) });
    await sleep(30);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await s.run(5);
  const text = await sessionText(page);
  const away = await page.evaluate(() => Module._figures_at_home());
  check(!/ grab /.test(text) && away === 0,
        `two fingers: the view moved (at home ${away}) and nothing was taken hold of (${text.split('\n').filter((l) => / grab /.test(l))})`);
  checkNoProblems(s, 'two fingers');
  await page.close();
}

// The settings on the page: gravity, damping and the keys' torque scaled by their sliders, and
// while paused a joint set by its own; each is recorded, the saved session replays natively to
// the page's state, and the page itself replays it (Replay a session) to the same state.
async function settings(browser) {
  const s = await openPage(browser, { width: 1280, height: 800 }, '?grid=3&speed=fast&model=double_pendulum');
  const { page } = s;
  check(await s.run(5), 'settings: the double pendulums run');
  // i hides the instruments' line and the settings, the Instruments button shows them again.
  await page.focus('#canvas');
  await page.keyboard.press('i');
  const hidden = await page.evaluate(() => [document.getElementById('instruments').offsetParent === null,
    document.getElementById('settings').offsetParent === null,
    document.getElementById('instrumentsButton').getAttribute('aria-pressed')]);
  await page.click('#instrumentsButton');
  await sleep(1200);
  const shownAgain = await page.evaluate(() => [document.getElementById('instruments').offsetParent !== null,
    document.getElementById('settings').offsetParent !== null, document.getElementById('instruments').textContent]);
  check(hidden[0] && hidden[1] && hidden[2] === 'false' && shownAgain[0] && shownAgain[1] &&
        /^Figure 0: kinetic /.test(shownAgain[2]),
        `settings: i hides the instruments and settings, the button shows them (${hidden}; ${shownAgain})`);
  await page.click('#settings summary');
  const slide = (selector, value) => page.$eval(selector, (input, v) => {
    input.value = v;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
  await slide('#gravity', '0.5');
  await s.run(5);
  await slide('#damping', '2');
  await slide('#keys', '3');
  await page.focus('#canvas');
  await page.keyboard.press('ArrowLeft');
  await s.run(10);
  await page.keyboard.press('Space');
  await sleep(300);
  const joints = await page.$$('#joints input');
  check(joints.length === 2, `settings: paused, a slider for each of the figure's 2 joints (${joints.length})`);
  if (joints.length === 2) await slide('#joints input[data-body="1"]', '0.7');
  const now = await page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._figures_settings())));
  await page.click('[data-key="step"]');
  await sleep(300);
  const shown = await page.evaluate(() => document.getElementById('state').textContent);
  const text = await sessionText(page);
  check(/ gravity 0\.5\n/.test(text) && / damping 2\n/.test(text) && / keys 3\n/.test(text) &&
        / joint 0 1 0\.69999999999999996\n/.test(text) && now.gravity === 0.5 && now.angles[1] === 0.7,
        `settings: each change recorded (${text.split('\n').filter((l) => /gravity|damping|keys|joint/.test(l))})`);
  const file = path.join(downloads, 'settings-session.txt');
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(file, text);
  const replayed = nativeReplay(file, path.resolve(__dirname, '../../models/double_pendulum.urdf'));
  check(/^state \d+ [0-9a-f]{16}$/.test(shown) && shown === replayed,
        `settings: the session replays natively to the page's state (${shown}; ${replayed})`);
  checkNoProblems(s, 'settings');
  // The page replays it: it starts again with the session and its model, and pauses at its end.
  const input = await page.$('#sessionFile');
  await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
  let again = '';
  for (let waited = 0; waited < 60000; waited += 100) {
    again = await page.evaluate(() => {
      try {  // the program may not have started yet
        return Module._figures_paused() === 1 ? Module.UTF8ToString(Module._figures_state_line()) : '';
      } catch (e) {
        return '';
      }
    });
    if (again === shown) break;
    await sleep(100);
  }
  const address = await page.evaluate(() => location.search);
  check(again === shown && /replay=session/.test(address) && /model=double_pendulum/.test(address),
        `settings: the page replays the session to the same state (${again}; ${address})`);
  checkNoProblems(s, 'settings replayed');
  await page.close();
}

// Threads where the server lets the page share memory (check.sh serves it cross-origin
// isolated): the page steps with as many threads as this machine has processors (up to 4) and
// two lanes, says so, and stops at frame 30 in the same state as when it is asked for one
// thread and one lane. Served without those headers (PLAIN_URL), it takes the build without
// threads, runs, and says why it has one thread.
async function threads(browser) {
  const stepped = async (query, base = url) => {
    const s = await openPage(browser, { width: 1280, height: 800 }, query, 'seen', base);
    let stopped = false;
    s.page.on('console', (m) => { if (m.text() === 'FRAME=30') stopped = true; });
    for (let waited = 0; !stopped && waited < 60000; waited += 50) await sleep(50);
    const found = await s.page.evaluate(() => ({
      isolated: self.crossOriginIsolated,
      processors: navigator.hardwareConcurrency,
      state: Module.UTF8ToString(Module._figures_state_line()),
      stepping: JSON.parse(Module.UTF8ToString(Module._figures_instruments())),
    }));
    await sleep(1200);  // the instruments' line, once a second
    found.line = await s.page.$eval('#instruments', (e) => e.textContent);
    check(stopped, `${query}: stops at frame 30`);
    checkNoProblems(s, query);
    await s.page.close();
    return found;
  };
  const many = await stepped('?speed=fast&frame=30');
  const threadsThere = Math.min(many.processors, 4);
  check(many.isolated && many.stepping.threads === threadsThere && many.stepping.lanes === 2 &&
        many.line.includes(`stepped by ${threadsThere} threads, 2 lanes`),
        `served isolated, the page steps with ${threadsThere} threads and 2 lanes and says so (${many.line})`);
  const one = await stepped('?speed=fast&frame=30&threads=1&lanes=1');
  check(one.stepping.threads === 1 && one.stepping.lanes === 1 && one.state === many.state &&
        /^state 90 /.test(one.state),
        `one thread and one lane reach the same state (${one.state}; ${many.state})`);
  if (!process.env.PLAIN_URL) {
    check(false, 'PLAIN_URL names the page served without cross-origin isolation');
    return;
  }
  const plain = await stepped('?speed=fast&frame=30', process.env.PLAIN_URL);
  check(!plain.isolated && plain.stepping.threads === 1 && plain.state === many.state &&
        plain.line.includes('stepped by 1 thread (this server does not let the page share memory'),
        `served plainly, the page steps with one thread and says why (${plain.line}; ${plain.state})`);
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
    // PAGE_TESTS=name,name runs those alone (while working on one).
    const groups = { desktop, pace, startsHidden, phone, frames, bigGrid, heldBody, homeButton,
                     buttonsStay, landscape, addressErrors, keys, paceTold, compressed, problems,
                     firstVisit, models, pageTool, twoFingers, threads, settings };
    const chosen = process.env.PAGE_TESTS ? process.env.PAGE_TESTS.split(',') : Object.keys(groups);
    for (const name of chosen) {
      if (!groups[name]) throw new Error(`no test group ${name}`);
      await groups[name](browser);
    }
  } finally {
    await browser.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})().catch((e) => {
  console.log(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
