// The extras' history and a backup restored from the browser: the history
// filtered by account, the link from a change's line to the backup kept
// before it, that backup's preview (what restoring it adds, removes and
// changes), its confirmation, and the account file as the backup held it;
// then the restore itself in the history and the list of backups.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { accountsFile, readAccounts, serverUrl } from './browser_support.mjs';

const program = `${serverUrl}/cgi-bin/secure/MorvaneWWW.exe`;

async function heading(page, text) {
  await page.getByRole('heading', { name: text, exact: true }).waitFor();
}
async function submit(page, label) {
  await Promise.all([page.waitForNavigation(), page.locator(`input[type="submit"][value="${label}"]`).click()]);
}
// The history table's rows below its header, each row's cells' text.
const historyRows = (page) => page.locator('tr').evaluateAll((trs) => trs.slice(1).map(
  (tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));

// Undoes the newest change that added `added` (an account no backup before
// it holds) by restoring the backup its history line links.
export async function restoreFromHistory(page, screenshot, added) {
  await page.goto(`${program}?view=history`);
  await heading(page, 'Morvane WWW --- History');
  await page.getByLabel('Account:').fill(added);
  await page.getByLabel('Action:').selectOption('add');
  await submit(page, 'Show');
  const rows = await historyRows(page);
  assert.equal(rows.length, 1, `one addition of ${added}: ${JSON.stringify(rows)}`);
  assert.equal(rows[0][3], 'add');
  assert.equal(rows[0][4], added);
  assert.match(rows[0][0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d$/, 'local time with its offset');
  const backup = rows[0][6];
  assert.match(backup, /^morvane\.ini\.\d{8}T\d{6}Z(-\d+)?\.bak$/);
  await screenshot(page, 'history-filtered');

  // The line's backup: its preview writes nothing.
  const before = readAccounts();
  await page.getByRole('link', { name: backup, exact: true }).click();
  await heading(page, 'Morvane WWW --- Restore Preview');
  await page.getByText(/^Accounts it removes: \d+$/).waitFor();
  await page.getByRole('cell', { name: added, exact: true }).waitFor();
  assert.equal(readAccounts(), before, 'a preview writes nothing');
  await screenshot(page, 'restore-preview');

  // The confirmation writes the backup back, as one change.
  const backedUp = fs.readFileSync(path.join(path.dirname(accountsFile), backup), 'latin1');
  await submit(page, 'Restore the Backup');
  await heading(page, 'Morvane WWW --- Backup Restored');
  await page.getByText('The account file as it was is kept as a backup.', { exact: false }).waitFor();
  assert.equal(readAccounts(), backedUp, 'the account file holds the backup\'s bytes');
  assert.ok(!readAccounts().includes(`[USER=${added}]`));
  await screenshot(page, 'restored');

  // The restore is in the history, and its own backup holds the file as it was.
  await page.getByRole('link', { name: 'History of changes' }).click();
  await heading(page, 'Morvane WWW --- History');
  await page.getByLabel('Action:').selectOption('restore');
  await submit(page, 'Show');
  const restored = await historyRows(page);
  assert.ok(restored.some((row) => row[4] === added), `the removal of ${added} is recorded: ${JSON.stringify(restored)}`);
  const madeByRestore = restored[0][6];
  assert.equal(fs.readFileSync(path.join(path.dirname(accountsFile), madeByRestore), 'latin1'), before);
  await screenshot(page, 'history-of-the-restore');

  // The list of backups, newest first, each with its preview.
  await page.getByRole('link', { name: 'Backups of the account file' }).click();
  await heading(page, 'Morvane WWW --- Backups');
  const listed = await page.locator('tr').evaluateAll((trs) => trs.slice(1).map((tr) => tr.querySelector('td').textContent));
  assert.equal(listed[0], madeByRestore, 'the newest first');
  assert.ok(listed.includes(backup));
  await page.getByRole('link', { name: `Preview the restore of ${madeByRestore}` }).waitFor();
  await screenshot(page, 'backups');
}
