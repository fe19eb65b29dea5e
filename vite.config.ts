import { defineConfig } from 'vitest/config';

// One document, one ES module and one stylesheet: the host compiles exactly these
// three files into the executable and serves them from memory. The CMake build runs
// `vite build --outDir <build>/ui` (cmake/build_interface.cmake); index.html links
// client/base.css, so the stylesheet always exists.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'build/ui',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 100000,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  test: {
    include: ['client/**/*.test.ts', 'views/**/*.test.ts'],
    environment: 'node',
  },
});
