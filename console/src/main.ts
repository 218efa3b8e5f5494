import { createApp } from 'vue';
import { startSessionListener } from './core/session';
import { createConsoleRouter } from './shell/router';
import App from './shell/App.vue';
// The bundled icon font and the shell's theme tokens, for every screen including sign-in.
import './shell/theme.css';

// Order matters: the backend clients and the session listener first (importing the session
// module creates the platform's clients), then the router with its guard, then the mount.
startSessionListener();
const router = createConsoleRouter();
createApp(App).use(router).mount('#app');
