// Interface entry point. Start-up lives in app.ts once the interface core lands.
const root = document.getElementById('app');
if (root) root.textContent = 'Tarnvelle';
