import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Keep the page to one module plus lazily loaded chunks, as the shell's asset table expects.
    modulePreload: false,
    // The engines the page runs in: current Chromium for the preview, WebKitGTK for the window. The Safari
    // 16.4 line keeps -webkit-backdrop-filter beside backdrop-filter in the minified sheet, so each engine
    // finds the form it reads.
    cssTarget: ['chrome111', 'safari16.4'],
  },
  test: {
    include: ['tests/**/*.test.{js,jsx}'],
    environment: 'node',
  },
});
