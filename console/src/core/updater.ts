/** Update check and install inside the desktop host. Grows into the full flow. */
export async function checkForUpdate(): Promise<void> {
  // Nothing to do outside the host.
}
