// What the browser tests share: their settings from the environment, the
// account file as the FTP server would read it, the libcrypt checker, the
// screenshots, the accessibility check (axe-core), and a headless Chromium
// logged in to the server.
//
// Environment: SERVER_URL, SERVER_USER, SERVER_PASSWORD (the server's Basic
// credentials), ACCOUNTS (the account file it writes), CHECKPASS (the
// libcrypt checker: `checkpass HASH` with the password on standard input).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
export const serverUrl = env('SERVER_URL');
export const accountsFile = env('ACCOUNTS');
const checkpass = env('CHECKPASS');
const here = path.dirname(fileURLToPath(import.meta.url));
export const artifacts = path.join(here, 'artifacts');
fs.mkdirSync(artifacts, { recursive: true });

export const keys = ['Password', 'Enable', 'Group', 'HomeDir', 'LoginMesFile', 'HideHidden', 'RelPaths',
  'AlwaysAllowLogin', 'OneLoginPerIP', 'RatiosEnable', 'Ratios', 'RatioUp', 'RatioDown', 'RatiosCredit',
  'QuotaEnable', 'QuotaMaxCurrent', 'Access1', 'Access2', 'Access3', 'Access4', 'Access5', 'Access6',
  'Access7', 'Access8', 'Access9', 'Access10'];

// The account file's text, one character per byte.
export const readAccounts = () => fs.readFileSync(accountsFile, 'latin1');

// The keys of one section of the account file, as the FTP server would read them.
export function readSection(name) {
  const lines = readAccounts().split(/\r\n|\n|\r/);
  const values = {};
  let inside = false;
  for (const line of lines) {
    if (line.startsWith('[')) {
      inside = line === `[USER=${name}]`;
      continue;
    }
    const equals = line.indexOf('=');
    if (inside && equals > 0) values[line.slice(0, equals)] = line.slice(equals + 1);
  }
  return values;
}

export function verifiesAs(hash, password) {
  const run = spawnSync(checkpass, [hash], { input: `${password}\n` });
  return run.status === 0;
}

// Screenshots named `<prefix><number>-<name>.png`, numbered in the order taken.
export function screenshots(prefix) {
  let shot = 0;
  return async (page, name) => {
    shot += 1;
    const file = path.join(artifacts, `${prefix}${String(shot).padStart(2, '0')}-${name}.png`);
    await page.screenshot({ path: file, fullPage: true });
  };
}

// axe-core's rules (WCAG 2 A and AA and its best practices) on the page as it
// is now: throws, naming `name`, every rule violated and the elements at
// fault. The script goes in through the DevTools protocol, which the pages'
// Content-Security-Policy does not govern.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function assertAccessible(page, name) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
    .violations.map((v) => `${v.id} (${v.help}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  if (violations.length > 0) throw new Error(`accessibility of ${name} (${page.url()}):\n  ${violations.join('\n  ')}`);
}

// Screenshots as screenshots() takes them, each page also checked by
// assertAccessible: the extras' pages are held to it, every one of them.
export function checkedScreenshots(prefix) {
  const screenshot = screenshots(prefix);
  return async (page, name) => {
    await screenshot(page, name);
    await assertAccessible(page, name);
  };
}

// Runs `body(page, policyViolations)` in a fresh headless Chromium logged in
// to the server, and closes it whatever happens.
export async function withBrowser(body) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    httpCredentials: { username: env('SERVER_USER'), password: env('SERVER_PASSWORD') },
  });
  try {
    const page = context.pages()[0] ?? await context.newPage();
    page.setDefaultTimeout(15000);
    const policyViolations = [];
    page.on('console', (message) => {
      if (message.text().includes('Content Security Policy')) policyViolations.push(message.text());
    });
    await body(page, policyViolations, context);
  } finally {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}
