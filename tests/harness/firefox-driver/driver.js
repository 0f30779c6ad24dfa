// Drives one Firefox for the harness's Python side, which starts this
// program and speaks to it one JSON line at a time: each line on stdin is a
// command, {"id": N, "do": NAME, ...its arguments}, and each answer on
// stdout is {"id": N, "value": ...} or {"id": N, "error": TEXT}. Commands
// run one after another, in the order they came. The Python side holds
// every fact about the page (its scripts, its sizes, what a test reads);
// this side only carries the browser's means across.
//
// Firefox speaks WebDriver BiDi itself, so puppeteer-core drives the
// system's Firefox directly: no geckodriver, and no browser downloaded.
// The first command is "launch"; "quit" closes the browser and ends this
// program, as does stdin's end.
'use strict';

const readline = require('readline');
const puppeteer = require('puppeteer-core');

let browser = null;
let page = null;    // the page the commands act on
let shown = null;   // the page hide() put a tab in front of
let console_ = [];  // the console's entries since the last "console"
const fingers = new Map(); // name: puppeteer's handle of a touch still down

function watch(target) {
  target.on('console', (message) => console_.push([message.type(), message.text()]));
  // An error the page did not catch reaches the console as Chromium
  // reports it, and as a test reads it there.
  target.on('pageerror', (error) => console_.push(['error', String(error && error.message || error)]));
}

// A script of the Python side's, the body of a function that may read
// arguments[i] and return a value, as WebDriver's execute script runs it.
// A promise it returns is awaited.
function call(body, args) {
  return page.evaluate(`(function () { ${body}\n}).apply(null, ${JSON.stringify(args || [])})`);
}

const commands = {
  async launch({ executable, headless, width, height, profile, prefs }) {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: executable,
      headless: headless,
      userDataDir: profile,
      defaultViewport: null,
      args: [`--width=${width}`, `--height=${height}`],
      extraPrefsFirefox: prefs || {},
    });
    [page] = await browser.pages();
    if (!page) page = await browser.newPage();
    watch(page);
    await page.setViewport({ width, height });
    return { pid: browser.process().pid, version: await browser.version() };
  },
  async open({ url }) {
    await page.goto(url, { waitUntil: 'load' });
  },
  async reload() {
    await page.reload({ waitUntil: 'load' });
  },
  async run({ script, args }) {
    const value = await call(script, args);
    return value === undefined ? null : value;
  },
  async preload({ script }) {
    return (await page.evaluateOnNewDocument(script)).identifier;
  },
  async unload({ identifier }) {
    await page.removeScriptToEvaluateOnNewDocument(identifier);
  },
  async console() {
    const entries = console_;
    console_ = [];
    return entries;
  },
  async title() {
    return page.title();
  },
  async viewport({ width, height }) {
    await page.setViewport({ width, height });
  },
  async offline({ offline }) {
    await page.setOfflineMode(offline);
  },
  async key({ key, action }) {
    if (action === 'down' || action === 'press') await page.keyboard.down(key);
    if (action === 'up' || action === 'press') await page.keyboard.up(key);
  },
  async mouse({ action, x, y, button }) {
    if (action === 'move') {
      await page.mouse.move(x, y);
    } else {
      await page.mouse.move(x, y);
      if (action === 'down') await page.mouse.down({ button });
      else await page.mouse.up({ button });
    }
  },
  // A finger put down, moved or lifted by a name of its own while the
  // others stay where they are: Firefox sends real touches for these.
  async touch({ finger, action, x, y }) {
    if (action === 'down') {
      fingers.set(finger, await page.touchscreen.touchStart(x, y));
    } else if (action === 'move') {
      await fingers.get(finger).move(x, y);
    } else {
      await fingers.get(finger).end();
      fingers.delete(finger);
    }
  },
  async hide() {
    shown = page;
    page = await browser.newPage();
    watch(page);
    await page.bringToFront();
  },
  async show() {
    await page.close();
    page = shown;
    shown = null;
    await page.bringToFront();
  },
  async quit() {
    if (browser) await browser.close();
    browser = null;
    process.exit(0);
  },
};

function answer(reply) {
  process.stdout.write(JSON.stringify(reply) + '\n');
}

let queue = Promise.resolve();
const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  queue = queue.then(async () => {
    let command;
    try {
      command = JSON.parse(line);
      const run = commands[command.do];
      if (!run) throw new Error(`no command ${command.do}`);
      const value = await run(command);
      answer({ id: command.id, value: value === undefined ? null : value });
    } catch (error) {
      answer({ id: command && command.id, error: String(error && error.stack || error) });
    }
  });
});
lines.on('close', () => {
  queue.then(() => commands.quit());
});
