/**
 * The booking widget and passenger-app outputs of a company profile: setup progress, the embed code,
 * the passenger links and their QR image (made here, so no outside service learns the ids).
 */
import qrcode from 'qrcode-generator';
import { asList, isPresent } from './profile-validation';

export interface WidgetCheck {
  name: string;
  done: boolean;
}

export interface WidgetProgress {
  checks: WidgetCheck[];
  done: number;
  total: number;
  percent: number;
  missing: string[];
}

/** The merchant check counts only when merchant options exist. */
export function widgetProgress(values: Record<string, unknown>, merchantOptionsExist: boolean): WidgetProgress {
  const checks: WidgetCheck[] = [
    { name: 'Service types', done: asList(values.serviceTypes).length > 0 },
    { name: 'Vehicle types', done: asList(values.vehicleTypes).length > 0 },
    ...(merchantOptionsExist ? [{ name: 'Merchant account', done: isPresent(values.merchantAccount) }] : []),
    { name: 'Lead time', done: isPresent(values.leadTime) },
    { name: 'Edition lead time', done: isPresent(values.editionLeadTime) },
    { name: 'Cancellation lead time', done: isPresent(values.cancelationLeadTime) },
    { name: 'Terms URL', done: isPresent(values['webwidget.termsUrl']) },
    { name: 'Website domain', done: isPresent(values['webwidget.websiteDomain']) },
  ];
  const done = checks.filter((c) => c.done).length;
  return { checks, done, total: checks.length, percent: Math.round((done / checks.length) * 100), missing: checks.filter((c) => !c.done).map((c) => c.name) };
}

export const widgetContainerSnippet = '<div id="widget-container"></div>';

/** JSON safe inside a script element. */
function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

export function embedCode(options: { uid: string; profileId: string; mapsKey: string; widgetHost: string; now: number }): string {
  const config = { user: options.uid, company: options.profileId, googleMapsApiKey: options.mapsKey };
  const source = `${options.widgetHost.replace(/\/+$/, '')}/latest/widget.iife.js?ts=${options.now}`;
  return [
    '<script>',
    '  (function () {',
    `    var config = ${scriptJson(config)};`,
    "    var script = document.createElement('script');",
    "    script.id = 'widget-script';",
    `    script.src = ${scriptJson(source)};`,
    '    script.async = true;',
    "    script.setAttribute('data-config', JSON.stringify(config));",
    '    script.onload = function () {',
    "      window.injectWidget('widget-container');",
    '    };',
    '    document.head.appendChild(script);',
    '  })();',
    '</script>',
  ].join('\n');
}

/**
 * Where share links point: the setting when given, else the page's own origin when it is http or
 * https (inside the desktop host the origin is the app scheme, which no passenger can open: null).
 */
export function shareLinkBase(setting: string, origin: string): string | null {
  const configured = setting.trim().replace(/\/+$/, '');
  if (configured) return configured;
  return /^https?:\/\//i.test(origin) ? origin.replace(/\/+$/, '') : null;
}

export function passengerQuery(uid: string, profileId: string, name: string): string {
  const e = encodeURIComponent;
  return `ownerId=${e(uid)}&userId=${e(uid)}&companyId=${e(profileId)}&name=${e(name)}`;
}

export interface PassengerLinks {
  share: string | null;
  deepLink: string;
  alternate: string;
}

export function passengerLinks(base: string | null, uid: string, profileId: string, name: string): PassengerLinks {
  const query = passengerQuery(uid, profileId, name);
  return {
    share: base === null ? null : `${base}/passenger-app?${query}`,
    deepLink: `quorvia://company?${query}`,
    alternate: `korvane-passenger://company?${query}`,
  };
}

/** A QR image of the text as a data: address (about 220 px with a 12 px margin). */
export function qrDataUrl(text: string): string {
  const code = qrcode(0, 'M');
  code.addData(text);
  code.make();
  const cell = Math.max(1, Math.floor((220 - 24) / code.getModuleCount()));
  return code.createDataURL(cell, 12);
}

export const trackedEvents: readonly { key: string; description: string }[] = [
  { key: 'booking_started', description: 'First Continue click in Trip details.' },
  { key: 'booking_step_continue_click1', description: 'Every Continue attempt in Trip details.' },
  { key: 'booking_step_completed', description: 'A booking step passes validation.' },
  { key: 'vehicle_item_selected2', description: 'A vehicle is selected in step 2.' },
  { key: 'booking_step_continue_click3', description: 'Every Continue attempt in Extras.' },
  { key: 'booking_submit', description: 'The validated reservation or quote is submitted.' },
  { key: 'purchase', description: 'The reservation API creates a reservation.' },
  { key: 'generate_lead', description: 'The quote-request API succeeds.' },
  { key: 'auth_login_cta_click', description: 'A passenger opens the login dialog.' },
  { key: 'auth_register_cta_click', description: 'A passenger opens registration.' },
  { key: 'auth_google_login_cta_click', description: 'Google login is selected during checkout.' },
  { key: 'auth_apple_login_cta_click', description: 'Apple login is selected during checkout.' },
  { key: 'login', description: 'Authentication succeeds.' },
  { key: 'sign_up', description: 'Password registration creates the passenger account.' },
];
