/** The sidebar's fixed navigation and the rule that marks an item active. */

export interface NavigationItem {
  label: string;
  to: string;
  icon: string;
  /** Active only on the link itself, not on paths below it. */
  exact?: boolean;
  /** A second path under which the item counts as active (the target of a redirect). */
  alsoActiveOn?: string;
}

export interface NavigationGroup {
  label: string;
  items: NavigationItem[];
}

export const navigationGroups: readonly NavigationGroup[] = [
  {
    label: 'Overview',
    items: [{ label: 'Dashboard', to: '/', icon: 'dashboard', exact: true }],
  },
  {
    label: 'Operations',
    items: [
      { label: 'Reservations', to: '/reservations', icon: 'event_note' },
      { label: 'Clients', to: '/resources/clients', icon: 'badge' },
      { label: 'Communities', to: '/resources/communities', icon: 'groups' },
      { label: 'Trips & offers', to: '/trips', icon: 'local_offer' },
    ],
  },
  {
    label: 'Partners',
    items: [
      { label: 'Audit center', to: '/partners/audit-center', icon: 'fact_check' },
      { label: 'Commercial program', to: '/partners/commercial-program', icon: 'business_center' },
      { label: 'Partners', to: '/partners', icon: 'hub', exact: true },
    ],
  },
  {
    label: 'Preferences',
    items: [
      { label: 'Add-ons', to: '/resources/addons', icon: 'add_box' },
      { label: 'Vehicle types', to: '/resources/vehicleTypes', icon: 'airport_shuttle' },
      { label: 'Fleet', to: '/resources/fleet', icon: 'commute' },
      { label: 'Service types', to: '/resources/serviceTypes', icon: 'category' },
      { label: 'Company profiles', to: '/resources/companyProfiles', icon: 'domain' },
      { label: 'Merchant accounts', to: '/resources/merchantAccounts', icon: 'account_balance_wallet' },
    ],
  },
  {
    label: 'Rate management',
    items: [
      { label: 'Rate generator', to: '/rates', icon: 'calculate' },
      { label: 'Increases & decreases', to: '/increases-decreases', icon: 'trending_up', alsoActiveOn: '/resources/overrides' },
      { label: 'Geofences', to: '/geofences', icon: 'map', alsoActiveOn: '/resources/geofences' },
      { label: 'Taxes & fees', to: '/resources/taxes', icon: 'receipt_long' },
      { label: 'Bonuses & promos', to: '/resources/bonuses', icon: 'confirmation_number' },
    ],
  },
  {
    label: 'Company',
    items: [
      { label: 'Drivers & dispatchers', to: '/people', icon: 'people_alt' },
      { label: 'Income', to: '/income', icon: 'payments' },
      { label: 'Reports', to: '/reports', icon: 'assessment' },
      { label: 'Docs library', to: '/docs-library', icon: 'folder_open' },
    ],
  },
];

/** Equal to the link or its extra path, or (unless exact) below one of them. */
export function isNavigationItemActive(item: NavigationItem, path: string): boolean {
  const roots = item.alsoActiveOn ? [item.to, item.alsoActiveOn] : [item.to];
  return roots.some((root) => path === root || (!item.exact && path.startsWith(`${root}/`)));
}
