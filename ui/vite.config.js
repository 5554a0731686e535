import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Keep the page to one module plus lazily loaded chunks, as the shell's asset table expects.
    modulePreload: false,
    // The engines the page runs in: Chromium for the preview and WebKitGTK 2.50 for the window, whose
    // CSS matches Safari 18 or later where it matters here (backdrop-filter without its prefix). With
    // Vite's default Safari 16.4 the minifier merges the two backdrop-filter declarations into the
    // prefixed one alone, which Chromium ignores.
    cssTarget: ['chrome111', 'edge111', 'firefox114', 'safari18', 'ios18'],
  },
  test: {
    include: ['tests/**/*.test.{js,jsx}'],
    environment: 'node',
  },
});
