import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Keep the page to one module plus lazily loaded chunks, as the shell's asset table expects.
    modulePreload: false,
    // The engines the page runs in: Chromium for the preview and WebKitGTK 2.50 for the window, which
    // takes backdrop-filter without its prefix as Safari does from 18 on. The minifier writes each
    // property in the forms these engines need (Vite's default, Safari 16.4, would add prefixes).
    cssTarget: ['chrome111', 'edge111', 'firefox114', 'safari18', 'ios18'],
  },
  test: {
    include: ['tests/**/*.test.{js,jsx}'],
    environment: 'node',
  },
});
