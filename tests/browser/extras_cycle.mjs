// The extras (Extras=YES) in headless Chromium, through the web server: the
// menu's count, search and pages; an add with the password typed twice; an
// add over an existing account refused with a link to it; a mistake shown
// with what was typed kept; an edit that writes only what changed; an edit
// conflicting with a change in another tab, theirs kept; a new account like
// another, its folder renamed; a deletion confirmed; the history of it all; the backups;
// the export downloaded, changed and imported again (its preview, a
// confirmation refused after a change in another tab, then made), and a file
// with a refused row.
// A screenshot of every page goes to artifacts/ (extras-NN-*.png), and axe-core
// checks every page: any violation fails the test.
//
// Environment: as browser_support.mjs says, and DATA_ROOT (the drives' root).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  accountsFile, artifacts, checkedScreenshots, env, keys, readAccounts, readSection, serverUrl, verifiesAs, withBrowser,
} from './browser_support.mjs';
import { extrasForms } from './extras_forms.mjs';
import { restoreFromHistory } from './extras_restore.mjs';
import { extrasMenu } from './extras_menu.mjs';

// Every page is checked by axe-core as its screenshot is taken.
const screenshot = checkedScreenshots('extras-');
const root = env('DATA_ROOT');
const program = `${serverUrl}/cgi-bin/secure/MorvaneWWW.exe`;

// Submits the page's form and waits for the answer.
async function submit(page, label) {
  await Promise.all([page.waitForNavigation(), page.locator(`input[type="submit"][value="${label}"]`).click()]);
}
async function heading(page, text) {
  await page.getByRole('heading', { name: text, exact: true }).waitFor();
}
const backToMenu = (page) => page.getByRole('link', { name: 'Back to the menu' }).click();

await withBrowser(async (page, policyViolations, context) => {
  // The menu counts the accounts and lists them without regard to case.
  await page.goto(program);
  await heading(page, 'Morvane WWW');
  // The demo accounts and those the plain cycle added.
  await page.getByText('5 accounts.').waitFor();
  const listed = await page.locator('a[href*="?edit="]').allTextContents();
  assert.deepEqual(listed, ['alice', 'anonymous', 'bob', 'Müller', 'web user&co']);
  await screenshot(page, 'menu');

  // A search.
  await page.locator('input[name="find"]').fill('LI');
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"][value="Find"]').click()]);
  await page.getByText('1 of 5 accounts have "LI" in their name.').waitFor();
  assert.deepEqual(await page.locator('a[href*="?edit="]').allTextContents(), ['alice']);
  await screenshot(page, 'find');

  // An add, the password typed twice, YES/NO keys chosen.
  await backToMenu(page);
  await page.getByRole('link', { name: 'Add Morvane FTP Account' }).click();
  await heading(page, 'Morvane WWW --- Add User');
  const account = 'carol & <co>';
  const password = 'Extr4 pass!';
  await page.locator('input[name="UserName"]').fill(account);
  await page.locator('input[name="Password"]').fill(password);
  await page.locator('input[name="PasswordAgain"]').fill(password);
  await page.locator('select[name="Enable"]').selectOption('NO');
  await page.locator('input[name="Group"]').fill('guests');
  await page.locator('input[name="Access1"]').fill('D:\\ftp\\carol,RL');
  await screenshot(page, 'add-form-filled');
  await submit(page, 'Add Account');
  await heading(page, 'Morvane WWW --- Account Added');
  await page.getByText(`The account ${account} was added.`).waitFor();
  await screenshot(page, 'added');
  const carol = readSection(account);
  assert.equal(carol.Enable, 'NO');
  assert.equal(carol.Group, 'guests');
  assert.equal(carol.HomeDir, undefined, 'an empty field is not written on an add');
  assert.ok(verifiesAs(carol.Password, password), 'libcrypt verifies the hash of the password typed twice');

  // Passwords that differ: the form again, what was typed kept, nothing written.
  const beforeMistake = readAccounts();
  await backToMenu(page);
  await page.getByRole('link', { name: 'Add Morvane FTP Account' }).click();
  await page.locator('input[name="UserName"]').fill('dave');
  await page.locator('input[name="Group"]').fill('typed group');
  await page.locator('input[name="Password"]').fill('one');
  await page.locator('input[name="PasswordAgain"]').fill('two');
  await submit(page, 'Add Account');
  await page.getByText('The two passwords differ: type the same password in both fields.').waitFor();
  assert.equal(await page.locator('input[name="UserName"]').inputValue(), 'dave');
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'typed group');
  assert.equal(readAccounts(), beforeMistake);
  await screenshot(page, 'mistake-shown-with-what-was-typed');

  // An add over an existing account (names compared without regard to case) is refused with a link to it.
  await page.locator('input[name="UserName"]').fill('ALICE');
  await page.locator('input[name="Password"]').fill('');
  await page.locator('input[name="PasswordAgain"]').fill('');
  await submit(page, 'Add Account');
  await page.getByText('exists already').waitFor();
  assert.equal(readAccounts(), beforeMistake, 'never merged into the existing account');
  await screenshot(page, 'add-over-existing-refused');
  await page.getByRole('link', { name: 'alice', exact: true }).click();
  await heading(page, 'Morvane WWW --- Edit User');
  await screenshot(page, 'edit-form');

  // An edit writes what changed, nothing else.
  const aliceBefore = readSection('alice');
  await page.locator('input[name="Group"]').fill('managers');
  await submit(page, 'Save Changes');
  await heading(page, 'Morvane WWW --- Account Changed');
  await page.getByText('The account alice was changed: Group.').waitFor();
  assert.deepEqual(readSection('alice'), { ...aliceBefore, Group: 'managers' }, 'no default written as a setting');
  await screenshot(page, 'changed');

  // Two tabs on bob's form, both changing his group: the second saves first; the first then gets
  // a conflict that shows both values and keeps what was typed; keeping theirs writes nothing.
  await page.goto(`${program}?edit=bob`);
  await page.locator('input[name="Group"]').fill('from the first tab');
  const other = await context.newPage();
  await other.goto(`${program}?edit=bob`);
  await other.locator('input[name="Group"]').fill('from the second tab');
  await submit(other, 'Save Changes');
  await heading(other, 'Morvane WWW --- Account Changed');
  await other.close();
  await submit(page, 'Save Changes');
  await heading(page, 'Morvane WWW --- Not Saved');
  await page.getByText('some keys you changed were changed there too, to other values: nothing was written').waitFor();
  // Both values side by side (the field below holds the one typed, too).
  await page.getByText('from the second tab', { exact: true }).waitFor();
  await page.getByText('from the first tab', { exact: true }).waitFor();
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'from the first tab', 'what was typed is kept');
  assert.equal(readSection('bob').Group, 'from the second tab');
  await screenshot(page, 'conflict');
  await page.locator('select[name="ChoiceGroup"]').selectOption('theirs');
  await submit(page, 'Save Changes');
  await heading(page, 'Morvane WWW --- Nothing Changed');
  assert.equal(readSection('bob').Group, 'from the second tab');
  await page.getByRole('link', { name: 'Back to the account' }).click();
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'from the second tab');

  // A new account like bob: first its name, then his values with his folder renamed for it.
  await page.getByRole('link', { name: 'New account like this one' }).click();
  await page.getByText('A new account like bob. First its name').waitFor();
  await page.getByLabel('Name of the new account:').fill('bob2');
  await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"][value="Continue"]').click()]);
  await page.getByText('A new account like bob: its values are filled in').waitFor();
  assert.equal(await page.locator('input[name="UserName"]').inputValue(), 'bob2');
  assert.equal(await page.locator('input[name="Group"]').inputValue(), 'from the second tab');
  assert.equal(await page.locator('input[name="HomeDir"]').inputValue(), 'D:\\ftp\\bob2', 'visible before adding');
  await screenshot(page, 'new-account-like-bob');
  await submit(page, 'Add Account');
  await page.getByText('The account bob2 was added.').waitFor();
  assert.equal(readSection('bob2').HomeDir, 'D:\\ftp\\bob2');

  // A deletion, confirmed on a page of its own.
  await page.getByRole('link', { name: 'Back to the account' }).click();
  await page.getByRole('link', { name: 'Delete this account' }).click();
  await heading(page, 'Morvane WWW --- Delete User');
  await page.getByText('Delete the account bob2?').waitFor();
  assert.ok(readAccounts().includes('[USER=bob2]'), 'showing the page deletes nothing');
  await screenshot(page, 'delete-confirmation');
  await submit(page, 'Delete the Account');
  await heading(page, 'Morvane WWW --- Account Deleted');
  assert.ok(!readAccounts().includes('[USER=bob2]'));
  await screenshot(page, 'deleted');

  // The history, newest first.
  await backToMenu(page);
  await page.getByRole('link', { name: 'History of changes' }).click();
  await heading(page, 'Morvane WWW --- History');
  const rows = await page.locator('tr').evaluateAll((trs) => trs.slice(1).map(
    (tr) => [...tr.querySelectorAll('td')].slice(1, 6).map((td) => td.textContent)));
  const user = env('SERVER_USER');
  assert.deepEqual(rows, [
    [user, '127.0.0.1', 'delete', 'bob2', rows[0][4]],
    [user, '127.0.0.1', 'add', 'bob2', rows[1][4]],
    [user, '127.0.0.1', 'edit', 'bob', 'Group'],
    [user, '127.0.0.1', 'edit', 'alice', 'Group'],
    [user, '127.0.0.1', 'add', account, 'Enable, Password, Group, HideHidden, RelPaths, AlwaysAllowLogin, '
      + 'OneLoginPerIP, RatiosEnable, QuotaEnable, Access1'],
  ]);
  await screenshot(page, 'history');
  const backups = fs.readdirSync(path.dirname(accountsFile)).filter((name) => name.endsWith('.bak'));
  assert.equal(backups.length, 5, `a backup for each change: ${backups}`);

  // Pages of 500.
  let more = '';
  for (let n = 1; n <= 600; n += 1) more += `[USER=extra${String(n).padStart(3, '0')}]\r\nGroup=x\r\n`;
  fs.appendFileSync(accountsFile, more, 'latin1');
  await backToMenu(page);
  await page.getByText('606 accounts.').waitFor();
  await page.getByRole('link', { name: 'Next', exact: true }).click();
  await page.getByText('Accounts 501 to 606 of 606').waitFor();
  assert.equal(await page.locator('a[href*="?edit="]').count(), 106);
  await screenshot(page, 'second-page');
  await page.getByRole('link', { name: 'Previous', exact: true }).waitFor();

  // The export: a CSV download of every account, without the password hashes.
  await backToMenu(page);
  const [download] = await Promise.all([
    page.waitForEvent('download'), page.getByRole('link', { name: 'Export to CSV' }).click()]);
  assert.equal(download.suggestedFilename(), 'morvane-accounts.csv');
  const csv = fs.readFileSync(await download.path(), 'latin1');
  const csvLines = csv.split('\r\n');
  assert.equal(csvLines[0], ['UserName', ...keys.filter((key) => key !== 'Password')].join(','));
  assert.equal(csvLines.length, 1 + 606 + 1, 'a line per account, each ended by CR LF');
  assert.ok(csvLines.some((line) => line.startsWith('M\u00fcller,')), 'names in the account file\'s own code page');
  assert.ok(!csv.includes('$y$'), 'no password hash leaves the server');
  const answer = await context.request.get(`${program}?view=export`);
  assert.equal(answer.headers()['content-type'], 'text/csv');
  assert.equal(answer.headers()['content-disposition'], 'attachment; filename="morvane-accounts.csv"');
  assert.equal(answer.headers()['x-content-type-options'], 'nosniff', 'the server\'s headers on the download too');
  assert.equal((await answer.body()).toString('latin1'), csv);

  // The export changed as in a spreadsheet: alice's group, and an account more.
  const aliceAt = csvLines.findIndex((line) => line.startsWith('alice,'));
  const [, aliceEnable, aliceGroup] = csvLines[aliceAt].split(',', 3);
  csvLines[aliceAt] = `alice,${aliceEnable},imported group,${csvLines[aliceAt].slice(`alice,${aliceEnable},${aliceGroup},`.length)}`;
  csvLines.splice(-1, 0, ['imported user', 'NO', 'importers', ...Array(23).fill('')].join(','));
  const importFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-import-')), 'changed.csv');
  fs.writeFileSync(importFile, csvLines.join('\r\n'), 'latin1');

  // Its preview writes nothing.
  const beforeImport = readAccounts();
  await page.getByRole('link', { name: 'Import from CSV' }).click();
  await heading(page, 'Morvane WWW --- Import Accounts');
  await page.locator('input[name="ImportFile"]').setInputFiles(importFile);
  await screenshot(page, 'import-chosen');
  await submit(page, 'Preview the Import');
  await heading(page, 'Morvane WWW --- Import Preview');
  await page.getByText('The file changed.csv has 607 rows of accounts.').waitFor();
  await page.getByText('Accounts to add: 1').waitFor();
  await page.getByRole('cell', { name: 'imported user' }).waitFor();
  await page.getByText('Accounts to change: 1').waitFor();
  await page.getByText('605 rows change nothing').waitFor();
  assert.equal(readAccounts(), beforeImport, 'a preview writes nothing');
  await screenshot(page, 'import-preview');

  // bob is changed in another tab meanwhile: the confirmation writes nothing and previews again.
  const other2 = await context.newPage();
  await other2.goto(`${program}?edit=bob`);
  await other2.locator('input[name="Group"]').fill('changed meanwhile');
  await submit(other2, 'Save Changes');
  await heading(other2, 'Morvane WWW --- Account Changed');
  await other2.close();
  const meanwhile = readAccounts();
  await submit(page, 'Import');
  await heading(page, 'Morvane WWW --- Import Preview');
  await page.getByText('The account file was changed after your preview was made; nothing was written.').waitFor();
  assert.equal(readAccounts(), meanwhile);
  // The file gives bob's group as exported: the preview now says it would change him back.
  await page.getByText('Accounts to change: 2').waitFor();
  await page.getByRole('cell', { name: 'bob', exact: true }).waitFor();
  await screenshot(page, 'import-preview-again');
  await submit(page, 'Import');
  await heading(page, 'Morvane WWW --- Accounts Imported');
  await page.getByText('The file changed.csv is imported: 1 account added, 2 changed.').waitFor();
  await screenshot(page, 'imported');
  assert.equal(readSection('alice').Group, 'imported group');
  assert.equal(readSection('bob').Group, 'from the second tab');
  assert.deepEqual(readSection('imported user'), { Enable: 'NO', Group: 'importers' });
  assert.ok(verifiesAs(readSection(account).Password, password), 'the passwords stay as they were');

  // A refused row: nothing can be confirmed, and the page says why.
  fs.writeFileSync(importFile, 'UserName,Password\r\nmallory,clear text\r\n', 'latin1');
  const beforeRefused = readAccounts();
  await page.getByRole('link', { name: 'Back to the menu' }).click();
  await page.getByRole('link', { name: 'Import from CSV' }).click();
  await page.locator('input[name="ImportFile"]').setInputFiles(importFile);
  await submit(page, 'Preview the Import');
  await page.getByText('Nothing can be imported from it: 1 row is refused.').waitFor();
  await page.getByRole('cell', { name: 'the Password is no password hash', exact: false }).waitFor();
  assert.equal(await page.locator('input[type="submit"][value="Import"]').count(), 0);
  assert.equal(readAccounts(), beforeRefused);
  await screenshot(page, 'import-refused');
  fs.rmSync(path.dirname(importFile), { recursive: true, force: true });

  await extrasForms(page, context, program);
  await restoreFromHistory(page, screenshot, 'imported user');
  await extrasMenu(page, program, screenshot);

  assert.deepEqual(policyViolations, [], 'no page breaks the content security policy');
  assert.ok(fs.existsSync(path.join(root, 'c', 'morvanewww', 'audit.log')));
  console.log(`extras cycle passed; screenshots in ${artifacts}`);
});
