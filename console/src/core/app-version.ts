/** Host detection and the version text shown on the sign-in screen and in the account menu. */
import { platform, type HostBridge } from '@/platform';

/** The host's bridge, or null in an ordinary browser. */
export function hostBridge(): HostBridge | null {
  return platform.host.bridge();
}

/** True inside the desktop host, whose bridge marks the page at document start. */
export function isInsideHost(): boolean {
  return hostBridge() !== null;
}

const developmentVersion = 'Development';
let version: Promise<string> | null = null;

async function askHostForVersion(): Promise<string> {
  try {
    const answer = await hostBridge()!.invoke('plugin:app|version');
    const text = typeof answer === 'string' ? answer.trim() : '';
    return text || developmentVersion;
  } catch {
    return developmentVersion;
  }
}

/** Computed once and shared by every caller. */
export function getAppVersion(): Promise<string> {
  version ??= isInsideHost() ? askHostForVersion() : Promise.resolve(developmentVersion);
  return version;
}
