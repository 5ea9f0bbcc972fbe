// The extras' menu as an administrator of many accounts uses it: the table
// of a search's accounts, two of them ticked and disabled through the
// confirmation, the way back to the same search, the filter of disabled
// accounts and pages of another size.
import assert from 'node:assert/strict';
import { readSection } from './browser_support.mjs';

export async function extrasMenu(page, program, screenshot) {
  const submit = (label) => Promise.all([
    page.waitForNavigation(), page.locator(`input[type="submit"][value="${label}"]`).click()]);
  const heading = (text) => page.getByRole('heading', { name: text, exact: true }).waitFor();
  const listed = () => page.locator('a[href*="?edit="]').allTextContents();

  // A search's table: the accounts with their keys, each with a box to tick.
  await page.goto(`${program}?find=extra00`);
  await heading('Morvane WWW');
  assert.deepEqual(await listed(), ['extra001', 'extra002', 'extra003', 'extra004', 'extra005', 'extra006',
    'extra007', 'extra008', 'extra009']);
  await page.getByRole('columnheader', { name: 'HomeDir' }).waitFor();
  assert.equal(await page.getByRole('row', { name: /extra003/ }).getByRole('cell').nth(3).textContent(), 'x');
  await page.getByRole('checkbox', { name: 'Change extra001' }).check();
  await page.getByRole('checkbox', { name: 'Change extra002' }).check();
  await page.getByLabel('What to do:').selectOption('disable');
  await screenshot(page, 'menu-two-ticked');

  // The confirmation lists them and writes nothing.
  const before = readSection('extra001');
  await submit('Review the Change');
  await heading('Morvane WWW --- Change Accounts');
  await page.getByText('Disable 2 accounts?').waitFor();
  await page.getByRole('cell', { name: 'extra002', exact: true }).waitFor();
  assert.deepEqual(readSection('extra001'), before, 'a confirmation writes nothing');
  await screenshot(page, 'bulk-confirmation');
  await submit('Disable 2 Accounts');
  await heading('Morvane WWW --- Accounts Changed');
  await page.getByText('Changed (2):').waitFor();
  assert.equal(readSection('extra001').Enable, 'NO');
  assert.equal(readSection('extra002').Enable, 'NO');
  assert.equal(readSection('extra003').Enable, undefined, 'an account not ticked stays as it was');
  await screenshot(page, 'bulk-done');

  // Back to the same search; then only its disabled accounts.
  await page.getByRole('link', { name: 'Back to the menu' }).click();
  await page.getByText('have "extra00" in their name.').waitFor();
  assert.equal(await page.getByLabel('Find accounts whose name holds:').inputValue(), 'extra00');
  await page.getByLabel('Show:').selectOption('disabled');
  await submit('Find');
  await page.getByText('have "extra00" in their name and are disabled.').waitFor();
  assert.deepEqual(await listed(), ['extra001', 'extra002']);
  await screenshot(page, 'disabled-only');

  // Pages of 50, with their numbers.
  await page.goto(`${program}?size=50`);
  await page.getByText('Accounts 1 to 50 of').waitFor();
  await Promise.all([page.waitForNavigation(), page.getByRole('link', { name: 'Next', exact: true }).click()]);
  await page.getByText('Accounts 51 to 100 of').waitFor();
  assert.equal((await listed()).length, 50);
  assert.ok(page.url().includes('size=50'), page.url());
  await screenshot(page, 'pages-of-fifty');
}
