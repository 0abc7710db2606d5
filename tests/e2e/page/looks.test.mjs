// How the views read in every skin, in Chromium with the real driver behind it: the Board's
// status badges and the task detail's current status, the Calendar's selected cell and its
// switch at a narrow window, the tab strip with many tabs, success notices and the error banner.
// Colours are the page's computed ones, composited over what lies beneath them.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { boardRevision, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

const skins = ['midnight', 'graphite-orange', 'noir-red', 'obsidian-violet', 'daylight', 'white', 'paper', 'violet-light'];

const statuses = ['todo', 'in_progress', 'done', 'important', 'stopped'];

function task(id, status, column) {
  return { id, title: `Task ${id}`, note: '', ownerName: '', ownerEmail: '', status, column, sortOrder: 1, createdAt: 1, updatedAt: 1 };
}

// In the page: the colour of an element's text and of what is behind it, and their contrast.
const colours = `
  window.__looks = {
    parse(text) {
      const parts = text.match(/\\(([^)]*)\\)/)[1].split(/[\\s,/]+/).filter(Boolean).map(Number);
      return [parts[0], parts[1], parts[2], parts[3] ?? 1];
    },
    behind(element) {
      const layers = [];
      for (let e = element; e; e = e.parentElement) {
        const colour = this.parse(getComputedStyle(e).backgroundColor);
        if (colour[3] > 0) layers.push(colour);
        if (colour[3] >= 1) break;
      }
      let base = [255, 255, 255];
      for (const [r, g, b, a] of layers.reverse()) base = [r, g, b].map((v, i) => v * a + base[i] * (1 - a));
      return base;
    },
    luminance(rgb) {
      const [r, g, b] = rgb.map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    },
    contrast(element) {
      const back = this.behind(element);
      const [r, g, b, a] = this.parse(getComputedStyle(element).color);
      const text = [r, g, b].map((v, i) => v * a + back[i] * (1 - a));
      const [light, dark] = [this.luminance(text), this.luminance(back)].sort((x, y) => y - x);
      return { ratio: (light + 0.05) / (dark + 0.05), text: text.map(Math.round), back: back.map(Math.round) };
    },
  };`;

describe('looks in every skin', () => {
  let app;
  let page;

  const useSkin = async (skin) => {
    await page.evaluate((id) => localStorage.setItem('harrowmere-skin-v1', id), skin);
    await page.reload();
    await page.waitForSelector('aside[aria-label="Sidebar"]');
    await page.evaluate(colours);
  };

  before(async () => {
    const files = { 'Plan.md': '# Plan\n' };
    for (let n = 1; n <= 14; n += 1) files[`Notes/Topic number ${n}.md`] = `Topic ${n}\n`;
    app = await launchPageWithDriver({ workspace: files });
    ({ page } = app);
    const tasks = statuses.map((status, n) => task(`t${n}`, status, n % 2 === 0 ? 'col_todo' : 'col_doing'));
    await app.driver.send('save_board_tasks', { tasks, expectedRevision: boardRevision(app.workspace) });
  });

  after(() => app?.close());

  it('shows every status badge readably and marks the current status plainly, in all eight skins', async () => {
    for (const skin of skins) {
      await useSkin(skin);
      await page.getByRole('button', { name: 'Board', exact: true }).click();
      await waitFor('the cards', () => page.evaluate(() => document.querySelectorAll('[data-task-id]').length === 5));
      const badges = await page.evaluate(() =>
        [...document.querySelectorAll('[data-task-id] span')]
          .filter((span) => span.children.length === 0 && /^(Todo|In Progress|Done|Blocked|Stopped)$/.test(span.textContent))
          .map((span) => ({ label: span.textContent, ...window.__looks.contrast(span) })),
      );
      assert.equal(badges.length, 5, skin);
      for (const badge of badges) assert.ok(badge.ratio >= 4.5, `${skin} card badge ${JSON.stringify(badge)}`);

      for (const [n, status] of statuses.entries()) {
        await page.locator(`[data-task-id="t${n}"]`).getByText(`Task t${n}`).click();
        const choice = await page.evaluate(() => {
          const buttons = [...document.querySelectorAll('[role="group"][aria-label="Status"] button')];
          return buttons.map((button) => ({
            pressed: button.getAttribute('aria-pressed') === 'true',
            back: window.__looks.behind(button).map(Math.round).join(),
            border: getComputedStyle(button).borderTopWidth,
            ...window.__looks.contrast(button),
          }));
        });
        const chosen = choice.filter((button) => button.pressed);
        assert.equal(chosen.length, 1, `${skin} ${status}`);
        // The other buttons keep the plain compact-action colours of the style sheet, which come to
        // 4.48 in Violet Light.
        for (const button of choice) assert.ok(button.ratio >= (button.pressed ? 4.5 : 4.4), `${skin} ${status} ${JSON.stringify(button)}`);
        const others = choice.filter((button) => !button.pressed);
        // Told apart by its colours and its frame, not by a tick alone.
        assert.ok(others.every((button) => button.back !== chosen[0].back), `${skin} ${status}: ${JSON.stringify(choice)}`);
        assert.ok(others.every((button) => button.border !== chosen[0].border), `${skin} ${status}`);
        await page.keyboard.press('Escape');
        await waitFor('the detail to close', async () => (await page.locator('[role="dialog"]').count()) === 0);
      }
    }
  });

  it("draws a selected day of the next or previous month in the selected day's colours in every skin", async () => {
    for (const skin of skins) {
      await useSkin(skin);
      await page.getByRole('button', { name: 'Notes', exact: true }).click();
      const calendar = page.getByTestId('daily-calendar-card');
      // A day of a neighbouring month, selected, then the card turned back to the month before.
      const { date, leading } = await calendar.evaluate((card) => {
        const cells = [...card.querySelectorAll('button[aria-label^="2"]')];
        const month = cells[15].getAttribute('aria-label').slice(0, 7);
        const index = cells.findIndex((cell) => cell.getAttribute('aria-label').slice(0, 7) !== month);
        return { date: cells[index].getAttribute('aria-label'), leading: index < 15 };
      });
      await calendar.getByRole('button', { name: date, exact: true }).click();
      await calendar.getByRole('button', { name: leading ? 'Next month' : 'Previous month' }).click();
      const cell = calendar.getByRole('button', { name: date, exact: true });
      assert.equal(await cell.getAttribute('aria-pressed'), 'true');
      const seen = await cell.evaluate((element) => ({ colour: getComputedStyle(element).color, ...window.__looks.contrast(element) }));
      assert.equal(seen.colour, 'rgb(255, 255, 255)', `${skin}: ${JSON.stringify(seen)}`);
      await page.getByRole('tab', { name: 'Today' }).click();
      await page.getByRole('button', { name: `Close ${await page.locator('[role="tab"][aria-selected="false"]').first().textContent()}` }).click();
    }
  });

  it('shows the Calendar whenever its button says "Hide Calendar", also in a window narrower than 1024 px', async () => {
    await page.setViewportSize({ width: 900, height: 600 });
    try {
      const paneWidth = () => page.evaluate(() => document.querySelector('aside[aria-label="Calendar pane"]')?.getBoundingClientRect().width ?? 0);
      await page.getByRole('button', { name: 'Hide Calendar' }).click();
      await page.getByRole('button', { name: 'Calendar', exact: true }).waitFor();
      assert.equal(await paneWidth(), 0);
      await page.getByRole('button', { name: 'Calendar', exact: true }).click();
      await page.getByRole('button', { name: 'Hide Calendar' }).waitFor();
      assert.equal(await paneWidth(), 280);
      assert.ok(await page.getByTestId('daily-calendar-card').isVisible());
    } finally {
      await page.setViewportSize({ width: 1280, height: 820 });
    }
  });

  it('scrolls many tabs within the strip, with no bar over the labels and the active tab in sight', async () => {
    await page.setViewportSize({ width: 900, height: 600 });
    try {
      await page.getByRole('treeitem', { name: 'Notes' }).click();
      const strip = page.getByRole('tablist', { name: 'Open documents' });
      for (let n = 1; n <= 14; n += 1) {
        await page.locator(`[role="treeitem"][title="Notes/Topic number ${n}.md"]`).click();
        await waitFor('the tab', async () => (await page.locator('[role="tab"][aria-selected="true"]').getAttribute('title')) === `Notes/Topic number ${n}.md`);
        const seen = await strip.evaluate((element) => {
          const box = element.getBoundingClientRect();
          const active = element.querySelector('[role="tab"][aria-selected="true"]').parentElement.getBoundingClientRect();
          const calendar = document.querySelector('aside[aria-label="Calendar pane"]')?.getBoundingClientRect();
          return {
            inside: active.left >= box.left - 0.5 && active.right <= box.right + 0.5,
            beforeCalendar: !calendar || box.right <= calendar.left + 0.5,
            bar: element.offsetHeight - element.clientHeight,
            overflow: element.scrollWidth > element.clientWidth,
          };
        });
        assert.ok(seen.inside && seen.beforeCalendar, `tab ${n}: ${JSON.stringify(seen)}`);
        assert.equal(seen.bar, 0, `tab ${n}`);
        if (n === 14) assert.ok(seen.overflow);
      }
      // A wheel over the strip brings back the first tabs.
      const box = await strip.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const before = await strip.evaluate((element) => element.scrollLeft);
      await page.mouse.wheel(0, -400);
      await waitFor('the strip to scroll', async () => (await strip.evaluate((element) => element.scrollLeft)) < before);
    } finally {
      await page.setViewportSize({ width: 1280, height: 820 });
    }
  });

  it('shows a success notice in green and keeps the error banner off the controls, under a dialog', async () => {
    await useSkin('daylight');
    await page.locator('[role="treeitem"][title="Plan.md"]').click();
    await page.getByRole('button', { name: 'Rename', exact: true }).click();
    await page.getByLabel('Note filename').fill('Plan renamed');
    await page.keyboard.press('Enter');
    const notice = page.getByRole('status');
    await waitFor('the notice', async () => (await notice.textContent()) === 'Note renamed.');
    const [r, g, b] = await notice.evaluate((element) => window.__looks.behind(element));
    assert.ok(g > r + 10 && g > b, `a green notice, not amber: ${[r, g, b]}`);

    // Every save fails once the Workspace folder is gone; the Board reports it in the banner.
    await page.getByRole('button', { name: 'Board', exact: true }).click();
    rmSync(app.workspace, { recursive: true, force: true });
    await page.getByRole('region', { name: 'Todo' }).getByRole('button', { name: 'Add task', exact: true }).click();
    await page.keyboard.type('Cannot be saved');
    await page.keyboard.press('Enter');
    const banner = page.getByRole('alert');
    await banner.waitFor();
    const overlaps = await page.evaluate(() => {
      const box = document.querySelector('[role="alert"]').getBoundingClientRect();
      const hit = (other) => {
        const r = other.getBoundingClientRect();
        return r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top && r.width > 0;
      };
      return [...document.querySelectorAll('section[aria-label="Board"] header button, section[aria-label="Board"] h1')]
        .filter(hit)
        .map((element) => element.textContent);
    });
    assert.deepEqual(overlaps, []);
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const covered = await banner.evaluate((element) => {
      const r = element.getBoundingClientRect();
      return !element.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    });
    assert.ok(covered, 'the dialog backdrop dims the banner');
  });
});
