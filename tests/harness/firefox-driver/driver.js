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
let frame = null;   // the frame of it that scripts run in, when not the page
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
  return (frame || page).evaluate(`(function () { ${body}\n}).apply(null, ${JSON.stringify(args || [])})`);
}

function byId(id) {
  return `[id=${JSON.stringify(id)}]`;
}

// Names and roles an element might have, each to be confirmed by Firefox's
// own accessibility tree: its label, its text, its title; its role, or the
// one its tag gives.
function candidates(element) {
  const implied = { BUTTON: 'button', A: 'link', H1: 'heading', H2: 'heading' }[element.tagName];
  const named = (element.getAttribute('aria-labelledby') || '').split(' ')
    .map((id) => document.getElementById(id)).filter(Boolean).map((label) => label.textContent).join(' ');
  return {
    names: [element.getAttribute('aria-label'), named, element.textContent, element.title]
      .map((name) => (name || '').trim().replace(/\s+/g, ' ')).filter(Boolean),
    roles: [element.getAttribute('role'), implied].filter(Boolean),
  };
}

const commands = {
  async launch({ executable, width, height, profile, prefs }) {
    // Headless: Firefox draws the page at the same rate as under an X
    // server, and needs none.
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: executable,
      headless: true,
      userDataDir: profile,
      defaultViewport: null,
      args: [`--width=${width}`, `--height=${height}`],
      extraPrefsFirefox: prefs || {},
    });
    [page] = await browser.pages();
    if (!page) page = await browser.newPage();
    watch(page);
    await page.setViewport({ width, height });
    return browser.version();
  },
  async open({ url }) {
    frame = null;
    await page.goto(url, { waitUntil: 'load' });
  },
  async reload() {
    frame = null;
    await page.reload({ waitUntil: 'load' });
  },
  // Scripts run in the page's iframe id from now on; in the page itself
  // again when id is null.
  async frame({ id }) {
    if (id === null) {
      frame = null;
      return;
    }
    const element = await page.$(byId(id));
    if (!element) throw new Error(`no frame ${id}`);
    frame = await element.contentFrame();
  },
  // Firefox's BiDi computes no accessible name or role to read back, but
  // finds elements by them: the first of the element's candidates by which
  // Firefox finds this very element are its name and role.
  async accessible({ id }) {
    const scope = frame || page;
    const element = await scope.$(byId(id));
    if (!element) throw new Error(`no element ${id}`);
    const { names, roles } = await element.evaluate(candidates);
    for (const role of roles) {
      for (const name of names) {
        const found = await scope.$$(`::-p-aria([name=${JSON.stringify(name)}][role=${JSON.stringify(role)}])`);
        for (const other of found) {
          if (await other.evaluate((one, two) => one === two, element)) return [name, role];
        }
      }
    }
    return [null, null];
  },
  async run({ script, args }) {
    const value = await call(script, args);
    return value === undefined ? null : value;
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
    frame = null;
    shown = page;
    page = await browser.newPage();
    watch(page);
    await page.bringToFront();
  },
  async show() {
    frame = null;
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
