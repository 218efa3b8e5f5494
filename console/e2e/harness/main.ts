// Test harness: signs in to the local backend with the address's credentials,
// then mounts the pieces under test. Reached only by the e2e tests.
import { createApp } from 'vue';
import '@/shell/theme.css';
// The console's colour tokens (light and dark) live with the root component's styles.
import '@/shell/App.vue';
import HarnessApp from './HarnessApp.vue';

const params = new URLSearchParams(location.search);
if (params.get('theme') === 'dark') document.documentElement.classList.add('theme-dark');
// ?bench=route&points=N: only a route map with an N-point stored path, timed to its first paint (bench/console-geo-bench.mjs).
const bench = params.get('bench') === 'route' ? Number(params.get('points') ?? '2000') : 0;
createApp(HarnessApp, { email: params.get('email') ?? '', password: params.get('password') ?? '', benchPoints: bench }).mount('#app');
