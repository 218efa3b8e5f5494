/**
 * The console's lint: the recommended JavaScript, TypeScript and Vue checks (no
 * style rule sets), plus the module boundaries, which are enforced here rather
 * than described in a comment.
 *
 * Boundaries (docs/decisions.md, "Console module boundaries"):
 * - SDKs (firebase, maplibre-gl, @stripe/stripe-js, pdf-lib) are imported only
 *   under src/platform/. When a later feature truly needs one SDK in one module
 *   of its own (a map view, a PDF export), add that one file to `sdkModules`
 *   below with the SDK it may import, and say why next to it; never a folder.
 * - src/platform/ imports nothing from outside itself.
 * - src/core/ and src/widgets/ are shared foundations: any feature and the shell
 *   may import them; they import only each other and the platform, never a
 *   feature or the shell.
 * - A feature (src/reservations, resources, partners, finance, admin) reaches
 *   another feature only through that feature's service modules, listed in
 *   `featureServices`; add a module there when another folder needs it.
 * - The shell may import features' views (*.vue, for routes) and services.
 * - Outside src/platform/, a relative import stays in its own folder ('./x');
 *   other folders are imported as '@/folder/module', which the rules can see.
 */
import { defineConfig, globalIgnores } from 'eslint/config';
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import pluginVue from 'eslint-plugin-vue';
import globals from 'globals';

const sdks = ['firebase', '@firebase', 'maplibre-gl', '@stripe/stripe-js', 'pdf-lib'];

/**
 * Modules outside src/platform/ allowed to import one SDK, e.g.
 * `'src/reservations/route-map.ts': 'maplibre-gl'` (and why, in a comment beside it).
 */
const sdkModules = {
  // The route map's drawing surface: the reservations feature's one use of the map renderer.
  'src/reservations/route/route-map-view.ts': 'maplibre-gl',
  // The report PDF writer: the finance feature's one use of the PDF library.
  'src/finance/report-pdf.ts': 'pdf-lib',
  // The signed agreement package: the commercial partner application's one PDF writer.
  'src/partners/commercial/agreement-package.ts': 'pdf-lib',
  // The geofence map's drawing surface: the resources feature's one use of the map renderer.
  'src/resources/geofences/geofence-map-view.ts': 'maplibre-gl',
  // The dashboard's live driver map surface: the finance feature's one use of the map renderer.
  'src/finance/dashboard/live-map-view.ts': 'maplibre-gl',
};

const features = ['reservations', 'resources', 'partners', 'finance', 'admin'];
const featureServices = {
  reservations: ['reservations'],
  resources: ['resources', 'ReferencePicker.vue'],
  partners: [],
  finance: ['csv-text', 'tlc-fields'],
  admin: ['notifications'],
};
const foundations = ['core', 'widgets'];

// esquery reads a regular expression up to the next slash: write slashes as \u002F.
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replaceAll('/', '\\u002F');

function sdkRules(allowed) {
  const banned = sdks.filter((sdk) => sdk !== allowed);
  const message = 'SDKs are imported only under src/platform/ (or by a module listed in eslint.config.js sdkModules).';
  return {
    pattern: { group: banned.flatMap((sdk) => [sdk, `${sdk}/*`]), message },
    // no-restricted-imports does not see import(); this catches a lazily loaded SDK.
    dynamic: {
      selector: `ImportExpression[source.value=/^(${banned.map(escapeRegExp).join('|')})(\\u002F|$)/]`,
      message,
    },
  };
}

const relativeRule = {
  group: ['../*', '../**'],
  message: "Import another folder as '@/folder/module' so the boundary rules can check it.",
};

const servicesOf = (feature) => featureServices[feature].map((name) => `!@/${feature}/${name}`);

/** no-restricted-imports patterns of a file in src/`folder`; the rule's options do not merge across blocks. */
function boundaryPatterns(folder) {
  if (foundations.includes(folder)) {
    return [{
      group: [...features, 'shell'].map((name) => `@/${name}/*`),
      message: 'core and widgets are foundations: they import only each other and the platform.',
    }];
  }
  if (features.includes(folder)) {
    return [
      ...features.filter((other) => other !== folder).map((other) => ({
        group: [`@/${other}/*`, ...servicesOf(other)],
        message: `Other features reach ${other} only through its service modules (eslint.config.js featureServices).`,
      })),
      { group: ['@/shell/*'], message: 'Features do not import the shell.' },
    ];
  }
  if (folder === 'shell') {
    return features.map((feature) => ({
      group: [`@/${feature}/*`, `!@/${feature}/*.vue`, ...servicesOf(feature)],
      message: `The shell imports ${feature}'s views and service modules only (eslint.config.js featureServices).`,
    }));
  }
  return [];
}

function boundaryRules(folder, allowedSdk) {
  const sdk = sdkRules(allowedSdk);
  return {
    'no-restricted-imports': ['error', { patterns: [sdk.pattern, relativeRule, ...boundaryPatterns(folder)] }],
    'no-restricted-syntax': ['error', sdk.dynamic],
  };
}

const platformMessage = 'The platform imports nothing from outside src/platform/.';
const platformAlias = { group: ['@/*', '!@/platform', '!@/platform/*', '!@/platform/**'], message: platformMessage };

export default defineConfig(
  globalIgnores(['dist/**', 'generated/**', 'node_modules/**']),
  js.configs.recommended,
  tseslint.configs.recommended,
  pluginVue.configs['flat/essential'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    files: ['src/**/*.{ts,vue}'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['*.{js,mjs,ts}', 'scripts/**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
  {
    // End-to-end tests run in Node and hand functions to the page.
    files: ['e2e/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    rules: {
      // Unused names are the compiler's business (noUnusedLocals); "_" marks a deliberate one.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },

  // ---------------------------------------------------------------- boundaries
  {
    files: ['src/**/*.{ts,vue}'],
    ignores: ['src/platform/**'],
    rules: boundaryRules('main'),
  },
  ...[...features, ...foundations, 'shell'].map((folder) => ({
    files: [`src/${folder}/**/*.{ts,vue}`],
    rules: boundaryRules(folder),
  })),
  ...Object.entries(sdkModules).map(([file, sdk]) => ({
    files: [file],
    rules: boundaryRules(file.split('/')[1], sdk),
  })),
  {
    files: ['src/platform/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [platformAlias, { group: ['../*', '../**'], message: platformMessage }] }],
      'no-restricted-syntax': ['error', {
        selector: 'ImportExpression[source.value=/^(@\\u002F(?!platform(\\u002F|$))|\\.\\.\\u002F)/]',
        message: platformMessage,
      }],
    },
  },
  {
    // One level down (local/, cloud/), "../" is still inside; "../../" leaves.
    files: ['src/platform/*/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [platformAlias, { group: ['../../*', '../../**'], message: platformMessage }] }],
      'no-restricted-syntax': ['error', {
        selector: 'ImportExpression[source.value=/^(@\\u002F(?!platform(\\u002F|$))|\\.\\.\\u002F\\.\\.\\u002F)/]',
        message: platformMessage,
      }],
    },
  },
);
