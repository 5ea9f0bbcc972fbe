// The whole administration cycle in headless Chromium, through the web
// server: menu, add form, confirmation, back to the menu, edit form, update,
// and the account file checked afterwards; a long value saved back unchanged;
// a name in the pages' own code page; no page breaks the server's content
// security policy. A screenshot of every page goes to artifacts/. The
// program runs without the extras here (extras_cycle.mjs has them).
//
// Environment: as browser_support.mjs says.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  accountsFile, artifacts, keys, readAccounts, readSection, screenshots, serverUrl, verifiesAs, withBrowser,
} from './browser_support.mjs';

const screenshot = screenshots('');

await withBrowser(async (page, policyViolations) => {
  // The menu.
  await page.goto(`${serverUrl}/`);
  assert.equal(await page.title(), 'Morvane WWW');
  await page.getByRole('heading', { name: 'Morvane WWW' }).waitFor();
  await screenshot(page, 'menu');

  // The add form, filled and submitted with a password.
  await page.getByRole('link', { name: 'Add Morvane FTP Account' }).click();
  assert.equal(await page.title(), 'Morvane WWW --- Add User');
  const account = 'web user&co';
  const password = 'Br0wser pass!';
  const added = {
    Enable: 'YES', Group: 'web', HomeDir: 'D:\\ftp\\web', LoginMesFile: 'Hello <b>"you"</b> & co',
    HideHidden: 'YES', RelPaths: 'NO', QuotaEnable: 'YES', QuotaMaxCurrent: '1000',
    Access1: 'D:\\ftp\\web,RWL', Access10: 'D:\\ftp\\pub,RL',
  };
  await page.locator('input[name="UserName"]').fill(account);
  await page.locator('input[name="Password"]').fill(password);
  for (const [key, value] of Object.entries(added)) await page.locator(`input[name="${key}"]`).fill(value);
  await screenshot(page, 'add-form-filled');
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"]').click()]);
  await page.getByRole('heading', { name: 'Add/Update is complete' }).waitFor();
  assert.equal(await page.title(), 'Account info Recorded');
  await screenshot(page, 'added');

  const afterAdd = readSection(account);
  const hash = afterAdd.Password;
  assert.ok(hash && hash.startsWith('$'), `a crypt(3) hash is stored, not ${hash}`);
  assert.ok(verifiesAs(hash, password), 'libcrypt verifies the stored hash against the password typed');
  assert.ok(!verifiesAs(hash, 'another password'), 'and not against another one');

  // Back to the menu, where the new account is listed.
  await page.getByRole('link', { name: 'Click here to return to the Morvane-WWW main menu' }).click();
  assert.equal(await page.title(), 'Morvane WWW');
  const link = page.getByRole('link', { name: account, exact: true });
  await link.waitFor();
  await screenshot(page, 'menu-with-new-account');

  // Its edit form shows what was stored, with the defaults where nothing was.
  await link.click();
  await page.getByRole('heading', { name: 'Morvane WWW --- Edit User' }).waitFor();
  assert.equal(await page.locator('b').first().textContent(), account);
  assert.equal(await page.locator('input[name="UserName"]').inputValue(), account);
  assert.equal(await page.locator('input[name="Password"]').inputValue(), '');
  const shown = {};
  for (const key of keys.slice(1)) shown[key] = await page.locator(`input[name="${key}"]`).inputValue();
  for (const [key, value] of Object.entries(added)) assert.equal(shown[key], value, key);
  for (const key of ['AlwaysAllowLogin', 'OneLoginPerIP', 'RatiosEnable']) assert.equal(shown[key], 'NO', key);
  assert.equal(shown.Ratios, '');
  await screenshot(page, 'edit-form');

  // Change a value and submit without a new password.
  await page.locator('input[name="Group"]').fill('webstaff');
  await page.locator('input[name="Access2"]').fill('D:\\ftp\\shared,RL');
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"]').click()]);
  await page.getByRole('heading', { name: 'Add/Update is complete' }).waitFor();
  await screenshot(page, 'updated');

  // Every key as submitted, the password untouched.
  const expected = { ...shown, Group: 'webstaff', Access2: 'D:\\ftp\\shared,RL' };
  const afterEdit = readSection(account);
  for (const key of keys.slice(1)) assert.equal(afterEdit[key], expected[key], key);
  assert.equal(afterEdit.Password, hash, 'an empty password field keeps the stored hash');
  assert.ok(verifiesAs(afterEdit.Password, password));

  // A value longer than the inputs' maxlength, stored by hand, survives a save of the unchanged form.
  const longValue = `D:\\ftp\\${'long'.repeat(75)},RL`;
  const plain = readAccounts();
  const stored = `[USER=${account}]`;
  const start = plain.indexOf(stored);
  const access10 = plain.indexOf('Access10=', start);
  fs.writeFileSync(accountsFile, plain.slice(0, access10) + `Access10=${longValue}` +
    plain.slice(plain.indexOf('\r\n', access10)), 'latin1');
  const beforeSave = readAccounts();
  await page.getByRole('link', { name: 'Click here to return to the Morvane-WWW main menu' }).click();
  await page.getByRole('link', { name: account, exact: true }).click();
  assert.equal(await page.locator('input[name="Access10"]').inputValue(), longValue);
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"]').click()]);
  await page.getByRole('heading', { name: 'Add/Update is complete' }).waitFor();
  assert.equal(readAccounts(), beforeSave, 'saving the unchanged form changes nothing');

  // A name typed with a letter of the pages' code page (windows-1252, as no character set is declared).
  await page.getByRole('link', { name: 'Click here to return to the Morvane-WWW main menu' }).click();
  await page.getByRole('link', { name: 'Add Morvane FTP Account' }).click();
  await page.locator('input[name="UserName"]').fill('Müller');
  await page.locator('input[name="Group"]').fill('ümlaut');
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"]').click()]);
  await page.getByRole('heading', { name: 'Add/Update is complete' }).waitFor();
  assert.ok(readAccounts().includes('[USER=M\xfcller]\r\n'), 'stored as one byte per letter');
  await page.getByRole('link', { name: 'Click here to return to the Morvane-WWW main menu' }).click();
  await page.getByRole('link', { name: 'Müller', exact: true }).click();
  await page.getByRole('heading', { name: 'Morvane WWW --- Edit User' }).waitFor();
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'ümlaut');
  await screenshot(page, 'edit-form-of-a-code-page-name');

  // The other accounts are still listed.
  await page.goto(`${serverUrl}/`);
  for (const name of ['anonymous', 'alice', 'bob', account, 'Müller'])
    await page.getByRole('link', { name, exact: true }).waitFor();
  await screenshot(page, 'menu-at-the-end');
  assert.deepEqual(policyViolations, [], 'no page breaks the content security policy');
  console.log(`browser cycle passed; screenshots in ${artifacts}`);
});
