// The machine's pace at the moment of a measure: the same page builds 400 plain rows of text
// and lays them out. Figures from a loaded machine are only comparable next to this floor.

/** Median and worst of `rounds` plain builds, in milliseconds, measured in `page`. */
export async function domFloor(page, rounds = 30) {
  return page.evaluate((count) => {
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;left:0;top:0;width:600px;visibility:hidden';
    document.body.appendChild(host);
    const times = [];
    for (let round = 0; round < count; round += 1) {
      const start = performance.now();
      const block = document.createElement('div');
      for (let row = 0; row < 400; row += 1) {
        const line = document.createElement('div');
        line.textContent = `row ${round} ${row} · 1,234.56`;
        block.appendChild(line);
      }
      host.replaceChildren(block);
      void host.offsetHeight;
      times.push(performance.now() - start);
    }
    host.remove();
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], worst: times.at(-1) };
  }, rounds);
}

export const floorText = (floor) => `floor (400 plain rows built and laid out): median ${floor.median.toFixed(2)} ms, worst ${floor.worst.toFixed(2)} ms`;
