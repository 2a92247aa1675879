// Browser tests of the one-trip page of "comhost serve" in headless Chromium (Debian's chromium,
// driven through the DevTools protocol by playwright-core; nothing downloads a browser). The page
// goes through "orvex11.HTMLDataWindow" as a page of the web application did. Each case starts
// from a fresh drive (the module registered in it) and SQLite database, a server on loopback, and
// checks what the page shows and what the database holds afterwards. Run by CTest (comhost_browser); exits 77
// (skipped) only when no chromium can be found or started.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = process.env.QUORIN_SOURCE_DIR || path.resolve(here, "../../..");
const comhost = process.env.COMHOST;
const orvexModule = process.env.QUORIN_ORVEX_MODULE;
const SKIP = 77;
const deadline = setTimeout(() => {
  console.error("FAIL: the browser tests took longer than 180 s");
  process.exit(1);
}, 180000);

function findChromium() {
  const candidates = [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"];
  for (const dir of (process.env.PATH || "").split(":")) candidates.push(path.join(dir, "chromium"));
  return candidates.find((c) => c && fs.existsSync(c));
}

const chromiumPath = findChromium();
if (!chromiumPath) {
  console.log("SKIP: chromium not found (install Debian's chromium: ./dev setup)");
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (e) {
  console.error("FAIL: playwright-core is not installed in tools/comhost/browser (./dev setup runs npm ci there)");
  process.exit(1);
}
if (!comhost || !fs.existsSync(comhost)) {
  console.error("FAIL: COMHOST does not name the comhost program");
  process.exit(1);
}
if (!orvexModule || !fs.existsSync(orvexModule)) {
  console.error("FAIL: QUORIN_ORVEX_MODULE does not name the OrvexCom11 module");
  process.exit(1);
}

const OBJ = "d_demo_people";

function sql(db, text) {
  return execFileSync("sqlite3", ["-batch", "-noheader", "-separator", "|", db], { input: text, encoding: "utf8" })
    .trim();
}

// A drive with the settings file, the demo object and a database of the given rows.
function makeDrive(rows) {
  const drive = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-browser-"));
  fs.mkdirSync(path.join(drive, "quorin", "dwo"), { recursive: true });
  fs.writeFileSync(path.join(drive, "quorin", "quorin.ini"), "[quorin]\nDBMS=SQLITE\nDatabase=\\quorin\\quorin.db\n");
  fs.copyFileSync(path.join(source, "tools", "demo", `${OBJ}.srd`), path.join(drive, "quorin", "dwo", `${OBJ}.srd`));
  const db = path.join(drive, "quorin", "quorin.db");
  sql(db, fs.readFileSync(path.join(source, "tools", "demo", "demo_people.sql"), "utf8"));
  // The DataStore layer's tables (the slow-query log among them).
  sql(db, fs.readFileSync(path.join(source, "schema", "02_datastore.sql"), "utf8"));
  execFileSync(comhost, ["register", orvexModule], { env: { ...process.env, QUORIN_DRIVE: drive }, stdio: "pipe" });
  if (rows.length) {
    const values = rows.map(([n, a]) => `('${n.replaceAll("'", "''")}', ${a})`).join(",");
    sql(db, `insert into demo_people(name, amount) values ${values}`);
  }
  return { drive, db };
}

async function startServer(drive, env = {}, extra = []) {
  const child = spawn(comhost, ["serve", "--port", "0", "--root", path.join(source, "web"), "--objects",
                                path.join(drive, "quorin", "dwo"), ...extra],
                      { env: { ...process.env, ...env, QUORIN_DRIVE: drive }, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("comhost serve did not start: " + stderr)), 20000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) {
        clearTimeout(timer);
        resolve(m[0]);
      }
    });
    child.on("exit", (code) => reject(new Error(`comhost serve ended (${code}): ${stderr}`)));
  });
  return { child, url, stderr: () => stderr };
}

async function launch() {
  try {
    return await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      timeout: 30000,
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"],
    });
  } catch (e) {
    console.log("SKIP: chromium could not start: " + String(e.message).split("\n")[0]);
    process.exit(SKIP);
  }
}

function check(condition, what) {
  if (!condition) throw new Error("check failed: " + what);
}

// Clicks a button that posts the form and waits for the new page.
async function post(page, button) {
  await Promise.all([page.waitForNavigation({ timeout: 15000 }), page.click(`input[name=${button}]`)]);
}

async function shownRows(page) {
  return page.$$eval(`tr[id^=${OBJ}_row_]`, (trs) => trs.map((tr) => tr.id.replace(/.*_row_/, "") - 0));
}

async function withPage(browser, rows, body, env = {}, serveArgs = []) {
  const { drive, db } = makeDrive(rows);
  const server = await startServer(drive, env, serveArgs);
  const context = await browser.newContext();
  const page = await context.newPage();
  const dialogs = [];
  const errors = [];
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    d.dismiss().catch(() => {});
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  try {
    await body({ page, db, url: server.url + "dw/" + OBJ, dialogs, errors, context });
    check(errors.length === 0, "no script error on the page: " + errors.join("; "));
  } catch (e) {
    throw new Error(e.message + "\nserver: " + server.stderr());
  } finally {
    await context.close();
    server.child.kill("SIGTERM");
    fs.rmSync(drive, { recursive: true, force: true });
  }
}

const cases = {
  async "edit, insert, delete, update and reload"(browser) {
    await withPage(browser, [["Ana", 10.5], ["Bruno", 3], ["Carla", 1]], async ({ page, db, url, context }) => {
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2,3", "three rows shown");
      check((await page.inputValue(`#${OBJ}_2_name`)) === "Bruno", "row 2's name");
      const cookies = await context.cookies();
      check(cookies.some((c) => c.name === "QUORINSESSION" && c.httpOnly), "an HttpOnly session cookie");
      await page.fill(`#${OBJ}_1_name`, "Ana Maria");
      await page.press(`#${OBJ}_1_name`, "Tab");
      await post(page, "cb_insert");
      check((await shownRows(page)).join() === "1,2,3,4", "a new fourth row");
      check((await page.inputValue(`#${OBJ}_1_name`)) === "Ana Maria", "the edit survives the insert");
      await page.fill(`#${OBJ}_4_name`, "Davi");
      await page.fill(`#${OBJ}_4_amount`, "7.25");
      await page.press(`#${OBJ}_4_amount`, "Tab");
      await page.click(`#${OBJ}_2_name`);
      await post(page, "cb_delete");
      check((await shownRows(page)).join() === "1,2,3", "row 2 deleted");
      check((await page.inputValue(`#${OBJ}_3_name`)) === "Davi", "the new row moved up");
      check(sql(db, "select count(*) from demo_people") === "3", "nothing saved before Update");
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "Update without error");
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2,3", "three rows after reload");
      const saved = sql(db, "select name || '=' || amount from demo_people order by id");
      check(saved === "Ana Maria=10.5\nCarla=1\nDavi=7.25", "the database changed: " + saved);
    });
  },

  async "pages through 1,200 rows at 500 a page"(browser) {
    const rows = [];
    for (let i = 1; i <= 1200; i++) rows.push([`n${i}`, i]);
    await withPage(browser, rows, async ({ page, url }) => {
      await page.goto(url);
      let shown = await shownRows(page);
      check(shown.length === 500 && shown[0] === 1 && shown[499] === 500, "page 1: rows 1 to 500");
      check((await page.evaluate(`${OBJ}.rowCount`)) === 1200, "rowCount 1200");
      check((await page.evaluate(`${OBJ}.pageSize`)) === 500, "pageSize 500");
      await post(page, "cb_next");
      shown = await shownRows(page);
      check(shown.length === 500 && shown[0] === 501 && shown[499] === 1000, "page 2: rows 501 to 1000");
      check((await page.inputValue(`#${OBJ}_501_name`)) === "n501", "row 501 shown");
      await post(page, "cb_next");
      shown = await shownRows(page);
      check(shown.length === 200 && shown[0] === 1001 && shown[199] === 1200, "page 3: rows 1001 to 1200");
      await post(page, "cb_first");
      check((await shownRows(page))[0] === 1, "back to the first page");
    });
  },

  async "a value with markup and quotes is text and posts back unchanged"(browser) {
    const evil = `<script>alert(1)</script> "quoted" 'single' \\back <img src=x onerror=alert(2)>`;
    const lines = "l1\r\nl2\u2028l3\u2029</script><script>alert(3)</script>";
    await withPage(browser, [[evil, 1], ["Bruno", 2], ["x", 3]], async ({ page, db, url, dialogs }) => {
      // Line breaks written by SQL, so that no shell or file reading changes them.
      sql(db, "update demo_people set name = 'l1' || char(13, 10) || 'l2' || char(8232) || 'l3' || char(8233) || " +
              "'</script><script>alert(3)</script>' where id = 3");
      await page.goto(url);
      check((await page.inputValue(`#${OBJ}_1_name`)) === evil, "the input holds the text as it is");
      check((await page.evaluate(`${OBJ}.rows[0].values[1]`)) === evil, "the row data holds the text");
      check((await page.$$("img")).length === 0, "no element made of the value");
      const got = await page.evaluate(`${OBJ}.rows[2].values[1]`);
      check(got === lines, "CR LF, U+2028 and </script> in the row data: " + JSON.stringify(got));
      await page.fill(`#${OBJ}_1_amount`, "5");
      await page.press(`#${OBJ}_1_amount`, "Tab");
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "Update without error");
      check(sql(db, "select name from demo_people where id = 1") === evil, "the name is unchanged in the database");
      check(sql(db, "select amount from demo_people where id = 1") === "5", "the amount saved");
      await page.fill(`#${OBJ}_3_amount`, "6");
      await page.press(`#${OBJ}_3_amount`, "Tab");
      await post(page, "cb_submit");
      check(sql(db, "select hex(name) from demo_people where id = 3") === Buffer.from(lines).toString("hex").toUpperCase(),
            "the value with line breaks is unchanged in the database");
      // Now the value itself is edited: it is saved as typed.
      await page.fill(`#${OBJ}_2_name`, evil + " 2");
      await page.press(`#${OBJ}_2_name`, "Tab");
      await post(page, "cb_submit");
      check(sql(db, "select name from demo_people where id = 2") === evil + " 2", "an edited value with markup saved as typed");
      check((await page.inputValue(`#${OBJ}_2_name`)) === evil + " 2", "and shown as text");
      check(dialogs.length === 0, "no dialog opened: " + dialogs.join());
    });
  },

  async "a tampered context is refused and nothing changes"(browser) {
    await withPage(browser, [["Ana", 1], ["Bruno", 2]], async ({ page, db, url }) => {
      await page.goto(url);
      await page.fill(`#${OBJ}_1_name`, "Mudado");
      await page.press(`#${OBJ}_1_name`, "Tab");
      const before = sql(db, "select group_concat(name, ',') from demo_people");
      for (const tamper of [
        (c) => ({ ...c, retrieved: c.retrieved + 1 }),
        (c) => ({ ...c, object: "other" }),
        (c) => ({ ...c, rows: c.rows.map((r, i) => (i === 0 ? { ...r, e: { nope: "x" } } : r)) }),
      ]) {
        await page.goto(url);
        await page.evaluate(
          ([obj, body]) => {
            const field = document.forms[obj + "_submitForm"][obj + "_context"];
            field.value = JSON.stringify(eval(body)(JSON.parse(field.value)));
          },
          [OBJ, tamper.toString()]);
        await Promise.all([
          page.waitForNavigation({ timeout: 15000 }),
          page.evaluate(([obj]) => {
            const f = document.forms[obj + "_submitForm"];
            f[obj + "_action"].value = "Update";
            f.submit();
          }, [OBJ]),
        ]);
        const error = await page.$("#dw_error");
        check(error !== null, "an error shown for " + tamper.toString());
        check(/contexto/.test(await error.textContent()), "the error names the context");
        check(await page.evaluate(() => document.getElementById("dw_error").nextElementSibling.className === "dw"),
              "the error text comes right in front of the form");
        check(sql(db, "select group_concat(name, ',') from demo_people") === before, "the database is unchanged");
      }
    });
  },
  async "a refused update shows the database's error as text in front of the form and keeps nothing"(browser) {
    await withPage(browser, [["Ana", 1], ["Bruno", 2]], async ({ page, db, url, dialogs }) => {
      sql(db, "create trigger no_big before update on demo_people when new.amount > 100 " +
              "begin select raise(abort, '<img src=x onerror=alert(9)> valor alto'); end;");
      await page.goto(url);
      await page.fill(`#${OBJ}_1_name`, "Ana Paula");
      await page.press(`#${OBJ}_1_name`, "Tab");
      await page.fill(`#${OBJ}_2_amount`, "500");
      await page.press(`#${OBJ}_2_amount`, "Tab");
      await post(page, "cb_submit");
      const error = await page.$("#dw_error");
      check(error !== null, "an error shown");
      const text = await error.textContent();
      check(text.includes("<img src=x onerror=alert(9)> valor alto"), "the database's words, as text: " + text);
      check((await page.$$("#dw_error img")).length === 0, "no element made of the error text");
      check(await page.evaluate(() => document.getElementById("dw_error").nextElementSibling.className === "dw"),
            "the error text comes right in front of the form");
      check((await shownRows(page)).join() === "1,2", "the form is still shown");
      check(sql(db, "select group_concat(name || '=' || amount, ',') from demo_people") === "Ana=1,Bruno=2",
            "nothing of the refused update was kept");
      check(dialogs.length === 0, "no dialog opened");
      // The next edit goes through: a failed update does not stick to the next request.
      await page.fill(`#${OBJ}_2_amount`, "50");
      await page.press(`#${OBJ}_2_amount`, "Tab");
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "the next update without error");
      check(sql(db, "select amount from demo_people where id = 2") === "50", "and saved");
    });
  },

  async "a slow retrieval leaves its row in the slow-query log"(browser) {
    // Every read of the session's clock is 11 seconds after the one before: the retrieval "takes"
    // more than the 10 seconds of the log.
    const env = { QUORIN_CLOCK: "2026-03-04 10:00:00", QUORIN_CLOCK_STEP: "11" };
    await withPage(browser, [["Ana", 1], ["Bruno", 2]], async ({ page, db, url }) => {
      check(sql(db, "select count(*) from rls_emissao") === "0", "no row before");
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2", "the rows shown");
      check((await page.$("#dw_error")) === null, "no error");
      const row = sql(db, "select rls_e_query || '|' || (rls_e_tempo_segs >= 11) || '|' || rls_e_apl_nome from rls_emissao");
      check(/SELECT id, name, amount FROM demo_people/.test(row), "the statement logged: " + row);
      check(/\|1\|TELLAVO$/.test(row), "its time and application: " + row);
    }, env);
  },
};

// ---- the page from a library of the application: stored versions, column protection, the
// web-call log. The server selects the object with setdwobject from "web.pbd" under the given
// login, over a database with the users' and the log's tables.

// The demo object's source with another retrieval (the stored version's).
function demoSource(where = "") {
  const text = fs.readFileSync(path.join(source, "tools", "demo", `${OBJ}.srd`), "utf8");
  return where ? text.replace("FROM demo_people ORDER BY id", `FROM demo_people ${where} ORDER BY id`) : text;
}

function quoted(text) {
  return "'" + text.replaceAll("'", "''") + "'";
}

async function withLibraryPage(browser, login, rows, setup, body) {
  const { drive, db } = makeDrive(rows);
  const lib = path.join(drive, "quorin", "pbd11", "tellavo", "web.pbd");
  fs.mkdirSync(lib, { recursive: true });
  fs.writeFileSync(path.join(lib, `${OBJ}.srd`), demoSource());
  fs.appendFileSync(path.join(drive, "quorin", "quorin.ini"), "TELLAVO_LOG=S\n");
  for (const file of ["01_base.sql", "04_users.sql"]) sql(db, fs.readFileSync(path.join(source, "schema", file), "utf8"));
  if (setup) sql(db, setup);
  const server = await startServer(drive, {}, ["--library", "web.pbd", "--login", login]);
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on("dialog", (d) => d.dismiss().catch(() => {}));
  page.on("pageerror", (e) => errors.push(String(e)));
  try {
    await body({ page, db, url: server.url + "dw/" + OBJ });
    check(errors.length === 0, "no script error on the page: " + errors.join("; "));
  } catch (e) {
    throw new Error(e.message + "\nserver: " + server.stderr());
  } finally {
    await context.close();
    server.child.kill("SIGTERM");
    fs.rmSync(drive, { recursive: true, force: true });
  }
}

// Posts the page's form with an action after `change` rewrote its context (a forged post).
async function postForged(page, action, change) {
  await page.evaluate(
    ([obj, body]) => {
      const field = document.forms[obj + "_submitForm"][obj + "_context"];
      field.value = JSON.stringify(eval(body)(JSON.parse(field.value)));
    },
    [OBJ, change.toString()]);
  await Promise.all([
    page.waitForNavigation({ timeout: 15000 }),
    page.evaluate(([obj, act]) => {
      const f = document.forms[obj + "_submitForm"];
      f[obj + "_action"].value = act;
      f.submit();
    }, [OBJ, action]),
  ]);
}

const people = [["Ana", 1], ["Bruno", 2], ["Carla", 3]];
// F_NOME guards the name column of the demo object on retrieved rows ("A": new rows only); only
// the group ADM has it, and ANA by a grant of her own.
const protection =
  `insert into fnc (fnc_cod, fnc_dataobject, fnc_ind_web, fnc_dw_campos, fnc_dw_tipo) values ('F_NOME', '${OBJ}', 'S', 'name', 'A');` +
  "insert into acs (acs_fnc_cod, acs_grp_cod, acs_nivel) values ('F_NOME', 'ADM', '1');" +
  "insert into uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) values ('ANA', 'F_NOME', 'S');";

Object.assign(cases, {
  async "a stored version replaces the library object for its tester only"(browser) {
    const stored = `insert into dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_release, dwo_status, dwo_usr_login_teste, ` +
                   `dwo_syntax) values (7, '${OBJ}', 'W', '1', 'T', 'TESTE', ${quoted(demoSource("WHERE id = 2"))});`;
    await withLibraryPage(browser, "TESTE", people, stored, async ({ page, url }) => {
      await page.goto(url);
      check((await page.$("#dw_error")) === null, "no error");
      check((await shownRows(page)).join() === "1", "the stored version's one row");
      check((await page.inputValue(`#${OBJ}_1_name`)) === "Bruno", "row id 2 only");
    });
    await withLibraryPage(browser, "MARIA", people, stored, async ({ page, url }) => {
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2,3", "the library object for everybody else");
    });
  },

  async "a protected column is not editable and a forged post does not change it"(browser) {
    await withLibraryPage(browser, "BETO", people, protection, async ({ page, db, url }) => {
      await page.goto(url);
      check((await page.$("#dw_error")) === null, "no error");
      check((await page.$(`#${OBJ}_1_name`)) === null, "no field for the protected name");
      check((await page.$(`#${OBJ}_1_amount`)) !== null, "amount stays editable");
      // The browser is made to post a change of the name anyway.
      await postForged(page, "Update", (c) => ({ ...c, rows: c.rows.map((r, i) => (i === 0 ? { ...r, e: { name: "Forjado" } } : r)) }));
      const error = await page.$("#dw_error");
      check(error !== null, "the forged post is refused");
      check(/protegida/.test(await error.textContent()), "the error names the protection: " + (await error.textContent()));
      check(sql(db, "select group_concat(name, ',') from demo_people") === "Ana,Bruno,Carla", "the names are unchanged");
      // A legitimate post still goes through: an open column, and a new row's name.
      await page.goto(url);
      await page.fill(`#${OBJ}_1_amount`, "77");
      await page.press(`#${OBJ}_1_amount`, "Tab");
      await post(page, "cb_insert");
      check((await page.$(`#${OBJ}_4_name`)) !== null, "a new row's name is editable");
      await page.fill(`#${OBJ}_4_name`, "Davi");
      await page.press(`#${OBJ}_4_name`, "Tab");
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "the legitimate update without error");
      const saved = sql(db, "select group_concat(name || '=' || coalesce(amount, ''), ',') from demo_people");
      check(saved === "Ana=77,Bruno=2,Carla=3,Davi=", "saved: " + saved);
    });
    await withLibraryPage(browser, "ANA", people, protection, async ({ page, url }) => {
      await page.goto(url);
      check((await page.$(`#${OBJ}_1_name`)) !== null, "a login with the function edits the name");
    });
  },

  async "the page's request leaves its web-call log row"(browser) {
    await withLibraryPage(browser, "BETO", people, "", async ({ page, db, url }) => {
      check(sql(db, "select count(*) from kvt") === "0", "no row before");
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2,3", "the rows shown");
      const row = sql(db, "select kvt_status || '|' || kvt_object || '|' || kvt_msg_ini || '|' || kvt_url || '|' || " +
                          "coalesce(kvt_usr_login, '') || '|' || (kvt_dthr_fim is not null) from kvt");
      check(row === `C|htmldw|${OBJ}|/dw/${OBJ}|BETO|1`, "one closed row for the request: " + row);
    });
  },
});
// --- data rules and the audit trail through the page ---------------------------------------

// The demo object in a run-time library of the application's library folder, so that the page
// sets it by name ("comhost serve --library") and its data rules (named after it) apply. `extra`
// adds controls to its source.
const LIBRARY = "web_teste.pbd";
function libraryObject(db, name, extra = "") {
  const drive = path.dirname(path.dirname(db));
  const folder = path.join(drive, "quorin", "pbd11", "tellavo", LIBRARY);
  fs.mkdirSync(folder, { recursive: true });
  const text = fs.readFileSync(path.join(source, "tools", "demo", `${OBJ}.srd`), "utf8");
  fs.writeFileSync(path.join(folder, `${name}.srd`), text.replace(/htmlgen\(/, extra + "\nhtmlgen("));
}

const ruleAndAuditCases = {
  async "a data rule refuses the save and its message shows in front of the form"(browser) {
    await withPage(browser, [["Ana", 1], ["Bruno", 2]], async ({ page, db, url, dialogs }) => {
      libraryObject(db, OBJ);
      sql(db, "insert into dce (dce_id, dce_nome, dce_funcao, dce_parametro, dce_query, dce_tipo) values " +
              `(41, 'web_${OBJ}', 'DWG', '', 'SELECT ''<b>valor</b> acima de 100'' WHERE :amount; > 100', 'S')`);
      await page.goto(url);
      check((await shownRows(page)).join() === "1,2", "the rows shown");
      await page.fill(`#${OBJ}_1_name`, "Ana Paula");
      await page.press(`#${OBJ}_1_name`, "Tab");
      await page.fill(`#${OBJ}_2_amount`, "500");
      await page.press(`#${OBJ}_2_amount`, "Tab");
      await post(page, "cb_submit");
      const error = await page.$("#dw_error");
      check(error !== null, "the rule's refusal shown");
      const text = await error.textContent();
      check(text.includes("<b>valor</b> acima de 100"), "the rule's message, as text: " + text);
      check((await page.$$("#dw_error b")).length === 0, "no element made of the message");
      check(await page.evaluate(() => document.getElementById("dw_error").nextElementSibling.className === "dw"),
            "the message comes right in front of the form");
      check(sql(db, "select group_concat(name || '=' || amount, ',') from demo_people") === "Ana=1,Bruno=2",
            "nothing of the refused save was kept");
      check(dialogs.length === 0, "no dialog opened");
      // A value the rule lets through saves.
      await page.goto(url);
      await page.fill(`#${OBJ}_2_amount`, "50");
      await page.press(`#${OBJ}_2_amount`, "Tab");
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "the allowed save without error");
      check(sql(db, "select amount from demo_people where id = 2") === "50", "and saved");
    }, {}, ["--library", LIBRARY]);
  },

  async "an audited update writes its aud row with the reason given"(browser) {
    const AUD = "d_demo_audit";
    await withPage(browser, [["Ana", 1], ["Bruno", 2]], async ({ page, db, url }) => {
      libraryObject(db, AUD, 'text(band=header text="125" x="500" name=pad visible="0")');
      // The counter table that numbers the aud rows (the utilities' schema).
      const utilities = fs.readFileSync(path.join(source, "schema", "05_utilities.sql"), "utf8");
      sql(db, utilities.match(/CREATE TABLE cnt \([^;]*\);/)[0]);
      sql(db, "insert into mot (mot_tipo, mot_cod, mot_descr) values ('MAS', '07', 'Erro de digitação')");
      const audUrl = url.replace(/[^/]+$/, AUD);
      await page.goto(audUrl);
      check((await page.inputValue(`#${AUD}_1_name`)) === "Ana", "the audited object's rows shown");
      await page.fill(`#${AUD}_1_name`, "Ana Paula");
      await page.press(`#${AUD}_1_name`, "Tab");
      // The page's reason for the change goes with the post.
      await page.evaluate((obj) => {
        const form = document.forms[obj + "_submitForm"];
        for (const [name, value] of [["motivo", "07"], ["motivo_obs", "pedido <da> paciente"]]) {
          const field = document.createElement("input");
          field.type = "hidden";
          field.name = name;
          field.value = value;
          form.appendChild(field);
        }
      }, AUD);
      await post(page, "cb_submit");
      check((await page.$("#dw_error")) === null, "the audited update without error");
      check(sql(db, "select name from demo_people where id = 1") === "Ana Paula", "the change saved");
      const aud = sql(db, "select aud_pad_num || '|' || aud_tipo || '|' || aud_dados from aud");
      check(aud.split("\n").length === 1, "one aud row: " + aud);
      check(aud.startsWith("125|A|"), "the program and the kind: " + aud);
      check(aud.includes("'Ana Paula'"), "the new value described: " + aud);
      check(aud.endsWith("  Justificativa:  Erro de digitação (pedido <da> paciente)"), "the reason given: " + aud);
      // An update without a reason is still audited, without justification.
      await page.goto(audUrl);
      await page.fill(`#${AUD}_2_name`, "Bruno Lima");
      await page.press(`#${AUD}_2_name`, "Tab");
      await post(page, "cb_submit");
      check(sql(db, "select count(*) from aud") === "2", "a second aud row");
      check(!sql(db, "select aud_dados from aud where aud_dados like '%Bruno Lima%'").includes("Justificativa"),
            "no reason, no justification");
    }, {}, ["--library", LIBRARY, "--serviceclasses", "ucom_util"]);
  },
};
Object.assign(cases, ruleAndAuditCases);

const browser = await launch();
let failed = 0;
for (const [name, run] of Object.entries(cases)) {
  const start = Date.now();
  try {
    await run(browser);
    console.log(`ok   ${name} (${Date.now() - start} ms)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}
await browser.close();
clearTimeout(deadline);
process.exit(failed ? 1 : 0);
