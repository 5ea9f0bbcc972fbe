// The extras' account forms in the browser: text typed as it is (a letter of
// the account file's code page stored in it and shown back, one it cannot
// hold refused naming the field and the character), and an edit merged with
// another made meanwhile in a second page (different keys, both kept).
// Screenshots go to artifacts/ (extras-forms-NN-*.png).
import assert from 'node:assert/strict';
import { checkedScreenshots, readAccounts, readSection } from './browser_support.mjs';

// Every page is checked by axe-core as its screenshot is taken.
const screenshot = checkedScreenshots('extras-forms-');

// Submits the page's form with the button `label`; answers the response.
async function submit(page, label) {
  const [response] = await Promise.all([
    page.waitForNavigation(), page.locator(`input[type="submit"][value="${label}"]`).click()]);
  return response;
}

export async function extrasForms(page, context, program) {
  // A letter the code page cannot hold: refused, the field named, nothing written, what was typed kept.
  await page.goto(`${program}?edit=alice`);
  const before = readAccounts();
  await page.locator('input[name="Group"]').fill('Łukasz');
  let response = await submit(page, 'Save Changes');
  assert.equal(response.status(), 400);
  await page.getByText('The value of Group holds “Ł”, which the account file\'s code page (Windows-1252) cannot hold.').waitFor();
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'Łukasz', 'what was typed, as typed');
  assert.equal(await page.locator('input[name="Group"]').getAttribute('aria-describedby'), 'mistake-1 help-Group');
  assert.ok(await page.locator('input[name="Group"]').evaluate((input) => input === document.activeElement),
    'the mistaken field is focused');
  assert.equal(readAccounts(), before);
  await screenshot(page, 'unheld-refused');

  // One it holds: stored as the code page's byte, shown back as typed.
  await page.locator('input[name="Group"]').fill('Müller');
  response = await submit(page, 'Save Changes');
  assert.equal(response.status(), 200);
  await page.getByText('The account alice was changed: Group.').waitFor();
  assert.ok(readAccounts().includes('Group=M\u00fcller\r\n'), 'one byte (0xFC) for the ü');
  await page.getByRole('link', { name: 'Back to the account' }).click();
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'Müller');
  await screenshot(page, 'stored-and-shown-back');

  // Two pages on alice's form, each changing another key: the second save merges, both are kept.
  const other = await context.newPage();
  await other.goto(`${program}?edit=alice`);
  await page.locator('input[name="HomeDir"]').fill('D:\\ftp\\alice-home');
  await other.locator('input[name="Access9"]').fill('D:\\ftp\\shared,RL');
  response = await submit(page, 'Save Changes');
  await page.getByText('The account alice was changed: HomeDir.').waitFor();
  response = await submit(other, 'Save Changes');
  assert.equal(response.status(), 200);
  await other.getByText('The account alice was changed: Access9.').waitFor();
  await other.getByText('Changed by someone else after your page was made, and kept: HomeDir.').waitFor();
  await screenshot(other, 'merged');
  await other.close();
  const alice = readSection('alice');
  assert.equal(alice.HomeDir, 'D:\\ftp\\alice-home');
  assert.equal(alice.Access9, 'D:\\ftp\\shared,RL');
  assert.equal(alice.Group, 'M\u00fcller');
}
