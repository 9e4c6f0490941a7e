// Opens the HTML report from a file:// URL in headless Chromium and checks
// what a reader would see: every chart drawn with a size, no text running
// out of its box or the window (wide and narrow), nothing fetched from
// anywhere, no error on the console, every figure a box; then saves a
// screenshot (and of the page's head and of its authors over time). The pages
// the report links to (its authors') get the same checks, and their link
// back must lead to a page that is there; the first is saved beside the
// screenshot as NAME-author.png.
//
//   node check_report_page.mjs PAGE.html SCREENSHOT.png CHROMIUM
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [page_path, screenshot_path, executable] = process.argv.slice(2);
if (!page_path || !screenshot_path || !executable) {
  console.error('usage: node check_report_page.mjs PAGE.html SCREENSHOT.png CHROMIUM');
  process.exit(2);
}
const page_url = pathToFileURL(page_path).href;
const failures = [];

// Where a link leads, without its fragment; null for one that leaves the folder's files.
function target(href, base) {
  const url = new URL(href, base);
  url.hash = '';
  return url.protocol === 'file:' ? url.href : null;
}

const browser = await chromium.launch({
  executablePath: executable,
  headless: true,
  // Playwright adds --no-sandbox itself; these keep Chromium from calling home.
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

// Every check of one page at one window width; its links, when asked for.
async function checkPage(url, width, { screenshot = null, links = false } = {}) {
  const name = `${fileURLToPath(url).split('/').slice(-2).join('/')} at ${width}px`;
  const fail = (what) => failures.push(`${name}: ${what}`);
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  const page = await context.newPage();
  const requests = [];
  await context.route('**/*', (route) => {
    const requested = route.request().url();
    requests.push(requested);
    if (requested === url) return route.continue();
    return route.abort();
  });
  page.on('console', (msg) => {
    if (msg.type() === 'error') fail(`console error: ${msg.text()}`);
  });
  page.on('pageerror', (err) => fail(`page error: ${err.message}`));
  page.on('requestfailed', (req) => {
    if (req.url() !== url) fail(`request made: ${req.url()}`);
  });

  const response = await page.goto(url, { waitUntil: 'load' });
  if (!response || !response.ok()) fail('did not load');

  for (const requested of requests)
    if (requested !== url) fail(`network request: ${requested}`);

  const charts = page.locator('svg');
  const count = await charts.count();
  if (count === 0) fail('no chart on the page');
  const captioned = await page.locator('figure:has(figcaption) > svg').count();
  if (captioned !== count) fail(`${count - captioned} charts without a caption`);
  for (let i = 0; i < count; ++i) {
    const chart = charts.nth(i);
    const label = (await chart.getAttribute('aria-label')) ?? `chart ${i + 1}`;
    if (!(await chart.isVisible())) fail(`${label}: not visible`);
    const box = await chart.boundingBox();
    if (!box || box.width < 100 || box.height < 50) fail(`${label}: box ${JSON.stringify(box)}`);
    // What is drawn inside must have a size too: an empty or broken SVG
    // still takes the room its attributes give it.
    const drawn = await chart.evaluate((svg) => {
      const b = svg.getBBox();
      // Text drawn outside the chart's box is cut off.
      const box = svg.getBoundingClientRect();
      const outside = [...svg.querySelectorAll('text')].filter((t) => {
        const r = t.getBoundingClientRect();
        return r.left < box.left - 1 || r.top < box.top - 1 || r.right > box.right + 1 ||
               r.bottom > box.bottom + 1;
      }).map((t) => t.textContent);
      return { width: b.width, height: b.height, marks: svg.querySelectorAll('rect, path, circle').length,
               outside };
    });
    if (drawn.width <= 0 || drawn.height <= 0 || drawn.marks < 2)
      fail(`${label}: drawing ${JSON.stringify(drawn)}`);
    for (const text of drawn.outside) fail(`${label}: text outside the chart: ${text}`);
  }
  if ((await page.locator('script').count()) !== 0) fail('the page holds a script');

  // Every figure, drawn or a table, stands as a box of its own.
  const figures = page.locator('figure');
  for (let i = 0; i < (await figures.count()); ++i) {
    const f = figures.nth(i);
    const caption = (await f.locator('figcaption strong').first().textContent()) ?? `figure ${i + 1}`;
    const box = await f.boundingBox();
    if (!(await f.isVisible()) || !box || box.width < 100 || box.height < 50)
      fail(`${caption}: figure box ${JSON.stringify(box)}`);
  }
  const overTime = page.locator('section:has(> h2:text-is("The authors over time"))');
  const hasOverTime = (await overTime.count()) === 1;

  // No text wider than its box, and nothing wider than the window.
  const overflowing = await page.evaluate(() =>
    [...document.querySelectorAll('h1, h2, p, th, td, figcaption, summary, nav, footer')]
      .filter((e) => e.scrollWidth > e.clientWidth + 1)
      .map((e) => `${e.tagName.toLowerCase()} "${e.textContent.trim().slice(0, 60)}"`));
  for (const what of overflowing) fail(`text wider than its box: ${what}`);
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  if (widths[0] > widths[1]) fail(`the page is ${widths[0]}px wide in a window of ${widths[1]}px`);

  const hrefs = links ? await page.locator('a[href]').evaluateAll((as) => as.map((a) => a.getAttribute('href'))) : [];
  if (screenshot) {
    await page.screenshot({ path: screenshot, fullPage: true });
    // The page's head and what it says of its figures, and the community
    // over time, for the documentation.
    await page.locator('header.top').screenshot({ path: screenshot.replace(/\.png$/, '-header.png') });
    if (hasOverTime) await overTime.screenshot({ path: screenshot.replace(/\.png$/, '-over-time.png') });
  }
  await context.close();
  return { charts: count, hrefs, hasOverTime };
}

try {
  const main = await checkPage(page_url, 1200, { screenshot: screenshot_path, links: true });
  if (!main.hasOverTime) failures.push('the page has no section of the authors over time');
  await checkPage(page_url, 390);
  // Each page the report links to, once; and where each of those links.
  const linked = [...new Set(main.hrefs.map((h) => target(h, page_url)))];
  let first = true;
  for (const url of linked) {
    if (url === null) {
      failures.push(`a link leaves the report's files: ${main.hrefs.join(' ')}`);
      continue;
    }
    if (!existsSync(fileURLToPath(url))) {
      failures.push(`a link leads nowhere: ${url}`);
      continue;
    }
    const shot = first ? screenshot_path.replace(/\.png$/, '-author.png') : null;
    const author = await checkPage(url, 1200, { screenshot: shot, links: true });
    if (first) await checkPage(url, 390);
    first = false;
    if (author.hrefs.length === 0) failures.push(`${url}: no link back`);
    for (const href of author.hrefs) {
      const back = target(href, url);
      if (back === null || !existsSync(fileURLToPath(back))) failures.push(`${url}: its link ${href} leads nowhere`);
    }
  }
  console.log(`${main.charts} charts checked; ${linked.length} linked pages checked; screenshot ${screenshot_path}`);
} finally {
  await browser.close();
}

if (failures.length > 0) {
  for (const f of failures) console.error(f);
  process.exit(1);
}
