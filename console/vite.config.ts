import { defineConfig } from 'vitest/config';
import type { HtmlTagDescriptor, Plugin } from 'vite';
import vue from '@vitejs/plugin-vue';
import { fileURLToPath, URL } from 'node:url';
import { airlineTablePlugin } from './scripts/airline-table.mjs';

// Every cold start without a session shows the sign-in view first: its chunk, the chunks it
// imports and its CSS are fetched beside the entry instead of after the entry has run and the
// router has asked for them. CSS is only fetched (`preload`), applied when the route loads it.
function preloadSignInRoute(route = '/src/shell/LoginView.vue'): Plugin {
  return {
    name: 'tessaro-preload-sign-in',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, context) {
        const chunks = Object.values(context.bundle ?? {});
        const view = chunks.find((output) => output.type === 'chunk' && output.facadeModuleId?.endsWith(route));
        if (!view || view.type !== 'chunk') throw new Error(`the sign-in view ${route} is not a chunk of this build`);
        const tags: HtmlTagDescriptor[] = [];
        const linked = (file: string) => html.includes(`/${file}"`) || tags.some((tag) => tag.attrs?.href === `/${file}`);
        const link = (file: string, attrs: Record<string, string | boolean>) => {
          if (!linked(file)) tags.push({ tag: 'link', attrs: { ...attrs, crossorigin: true, href: `/${file}` }, injectTo: 'head' });
        };
        const visit = (chunk: typeof view) => {
          if (linked(chunk.fileName)) return;
          link(chunk.fileName, { rel: 'modulepreload' });
          for (const file of chunk.viteMetadata?.importedCss ?? []) link(file, { rel: 'preload', as: 'style' });
          for (const file of chunk.imports) {
            const imported = context.bundle?.[file];
            if (imported?.type === 'chunk') visit(imported);
          }
        };
        visit(view);
        return tags;
      },
    },
  };
}

export default defineConfig({
  plugins: [vue(), airlineTablePlugin(), preloadSignInRoute()],
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host embeds every file; keep chunk names stable and readable.
    chunkSizeWarningLimit: 1500,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    setupFiles: ['src/test-setup.ts'],
  },
});
