// Test harness: signs in to the local backend with the address's credentials,
// then mounts the pieces under test. Reached only by the e2e tests.
import { createApp } from 'vue';
import '@/shell/theme.css';
// The console's colour tokens (light and dark) live with the root component's styles.
import '@/shell/App.vue';
import HarnessApp from './HarnessApp.vue';

const params = new URLSearchParams(location.search);
if (params.get('theme') === 'dark') document.documentElement.classList.add('theme-dark');
createApp(HarnessApp, { email: params.get('email') ?? '', password: params.get('password') ?? '' }).mount('#app');
