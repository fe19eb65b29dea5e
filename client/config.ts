// Settings the host hands the page before any script runs (it injects
// `window.__TARNVELLE__`); the build-time values serve when the page runs elsewhere.

export interface HostConfig {
  apiBaseUrl: string;
  clientTag: string;
}

declare global {
  interface Window {
    __TARNVELLE__?: Partial<HostConfig>;
  }
}

const injected = typeof window === 'undefined' ? undefined : window.__TARNVELLE__;

export const API_BASE_URL: string =
  injected?.apiBaseUrl ?? import.meta.env.VITE_TARNVELLE_API_BASE_URL ?? 'http://127.0.0.1:8787';
export const CLIENT_TAG: string =
  injected?.clientTag ?? import.meta.env.VITE_TARNVELLE_CLIENT_TAG ?? 'desktop-linux';
