// Opens the HTML report from a file:// URL in headless Chromium and checks
// what a reader would see: every chart drawn with a size, nothing fetched
// from anywhere, no error on the console; then saves a screenshot.
//
//   node check_report_page.mjs PAGE.html SCREENSHOT.png CHROMIUM
import { chromium } from 'playwright-core';
import { pathToFileURL } from 'node:url';

const [page_path, screenshot_path, executable] = process.argv.slice(2);
if (!page_path || !screenshot_path || !executable) {
  console.error('usage: node check_report_page.mjs PAGE.html SCREENSHOT.png CHROMIUM');
  process.exit(2);
}
const page_url = pathToFileURL(page_path).href;
const failures = [];

const browser = await chromium.launch({
  executablePath: executable,
  headless: true,
  // Playwright adds --no-sandbox itself; these keep Chromium from calling home.
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  const requests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    requests.push(url);
    if (url === page_url) return route.continue();
    return route.abort();
  });
  page.on('console', (msg) => {
    if (msg.type() === 'error') failures.push(`console error: ${msg.text()}`);
  });
  page.on('pageerror', (err) => failures.push(`page error: ${err.message}`));
  page.on('requestfailed', (req) => {
    if (req.url() !== page_url) failures.push(`request made: ${req.url()}`);
  });

  const response = await page.goto(page_url, { waitUntil: 'load' });
  if (!response || !response.ok()) failures.push(`page did not load: ${page_url}`);

  for (const url of requests)
    if (url !== page_url) failures.push(`network request: ${url}`);

  const charts = page.locator('svg');
  const count = await charts.count();
  if (count === 0) failures.push('no chart on the page');
  const captioned = await page.locator('figure:has(figcaption) > svg').count();
  if (captioned !== count) failures.push(`${count - captioned} charts without a caption`);
  for (let i = 0; i < count; ++i) {
    const chart = charts.nth(i);
    const label = (await chart.getAttribute('aria-label')) ?? `chart ${i + 1}`;
    if (!(await chart.isVisible())) failures.push(`${label}: not visible`);
    const box = await chart.boundingBox();
    if (!box || box.width < 100 || box.height < 50)
      failures.push(`${label}: box ${JSON.stringify(box)}`);
    // What is drawn inside must have a size too: an empty or broken SVG
    // still takes the room its attributes give it.
    const drawn = await chart.evaluate((svg) => {
      const b = svg.getBBox();
      return { width: b.width, height: b.height, marks: svg.querySelectorAll('rect, path, circle').length };
    });
    if (drawn.width <= 0 || drawn.height <= 0 || drawn.marks < 2)
      failures.push(`${label}: drawing ${JSON.stringify(drawn)}`);
  }
  if ((await page.locator('script').count()) !== 0) failures.push('the page holds a script');

  await page.screenshot({ path: screenshot_path, fullPage: true });
  console.log(`${count} charts checked; screenshot ${screenshot_path}`);
} finally {
  await browser.close();
}

if (failures.length > 0) {
  for (const f of failures) console.error(f);
  process.exit(1);
}
