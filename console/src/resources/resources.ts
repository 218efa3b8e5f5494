/**
 * The resource catalogue: one static definition per kind of company record.
 * The generic list, the generic editor, the repository and the shell read
 * everything they need to know about a resource from here.
 */

export type FieldType =
  | 'text'
  | 'email'
  | 'phone'
  | 'password'
  | 'number'
  | 'multiline'
  | 'choice'
  | 'boolean'
  | 'array'
  | 'reference'
  | 'multi-reference'
  | 'date'
  | 'time';

export type SaveStrategy = 'clients-api' | 'company-profile-api' | 'merchant-api';

export type ChoiceOption = string | { value: string; label: string };

/** `equals` holds on strict equality; `notEmpty` when the value is neither null, undefined nor "". */
export type FieldCondition =
  | { field: string; equals: string | true }
  | { field: string; notEmpty: true };

export interface OptionFilter {
  field: string;
  equals: unknown;
}

export interface OptionSource {
  collection: string;
  scope: 'tenant' | 'global';
  orderBy?: string;
  labelFields: string[];
  valueField?: string;
  filters?: OptionFilter[];
}

export interface FieldDefinition {
  key: string;
  label: string;
  type: FieldType;
  required?: boolean;
  options?: ChoiceOption[];
  visibleWhen?: FieldCondition[];
  requiredWhen?: FieldCondition[];
  optionSource?: OptionSource;
  hidden?: boolean;
  readonly?: boolean;
  transient?: boolean;
  virtual?: 'geofencePath';
  referenceStorage?: 'object';
  mirrorFirstTo?: string;
}

export type FieldExtras = Omit<Partial<FieldDefinition>, 'key' | 'label' | 'type'>;

export interface ResourceDefinition {
  key: string;
  title: string;
  singular: string;
  icon: string;
  collection: string;
  orderBy?: string;
  listenUnordered?: boolean;
  labelFields: string[];
  subtitleFields: string[];
  imageFields?: string[];
  saveStrategy?: SaveStrategy;
  fields: FieldDefinition[];
  defaults: Record<string, unknown>;
}

/** Field constructor: type defaults to text, extras are merged in. */
export function field(key: string, label: string, type: FieldType = 'text', extras: FieldExtras = {}): FieldDefinition {
  return { key, label, type, ...extras };
}

const required = { required: true } as const;

function source(
  collection: string,
  scope: OptionSource['scope'],
  orderBy: string | undefined,
  labelFields: string[],
  more: Pick<OptionSource, 'valueField' | 'filters'> = {},
): OptionSource {
  return { collection, scope, ...(orderBy ? { orderBy } : {}), labelFields, ...more };
}

// Option sources shared by several resources.
const tenantVehicleTypes = () => source('vehicle-types', 'tenant', 'order', ['type', 'name']);
const tenantServiceTypes = () => source('service-types', 'tenant', 'order', ['name', 'type']);
// Company profiles are read unordered whatever the source names (see the repository).
const tenantCompanyProfiles = () => source('company-profiles', 'tenant', 'order', ['name', 'displayName']);
const tenantGeofences = () => source('geofences', 'tenant', 'name', ['code', 'name']);
const linkedDispatchers = () =>
  source('linked-users', 'tenant', undefined, ['displayName', 'name', 'email', 'uid'], {
    valueField: 'uid',
    filters: [{ field: 'role', equals: 'dispatcher' }],
  });

const methodOptions: ChoiceOption[] = [
  { value: 'fixed', label: 'Fixed amount' },
  { value: 'percentage', label: 'Percentage' },
];

const whenGeofenced: FieldCondition[] = [{ field: 'geofenced', equals: true }];

/** The geofence reference shows once a trigger type is chosen but is required as soon as geofencing is on. */
function fenceField(): FieldDefinition {
  return field('fence', 'Geofence', 'reference', {
    requiredWhen: [...whenGeofenced],
    visibleWhen: [...whenGeofenced, { field: 'geofenceType', notEmpty: true }],
    optionSource: tenantGeofences(),
  });
}

function geofenceTypeField(options: ChoiceOption[]): FieldDefinition {
  return field('geofenceType', 'Geofence trigger type', 'choice', {
    options,
    visibleWhen: [...whenGeofenced],
    requiredWhen: [...whenGeofenced],
  });
}

function companyProfilesAsObjects(label: string, extras: FieldExtras = {}): FieldDefinition {
  return field('companyProfiles', label, 'multi-reference', {
    referenceStorage: 'object',
    mirrorFirstTo: 'companyProfile',
    optionSource: tenantCompanyProfiles(),
    ...extras,
  });
}

const fleetDocumentKeys = ['fh1', 'registration', 'tlc', 'dmv', 'liability'] as const;

function emptyFleetDocuments(): Record<string, unknown> {
  return Object.fromEntries(
    fleetDocumentKeys.map((key) => [key, { expiration: null, fileName: null, pdf: false, image: false, storage: null }]),
  );
}

const clients: ResourceDefinition = {
  key: 'clients',
  title: 'Clients',
  singular: 'client',
  icon: 'badge',
  collection: 'clients',
  labelFields: ['displayName', 'companyName', 'name', 'firstName', 'email'],
  subtitleFields: ['email', 'phone'],
  saveStrategy: 'clients-api',
  fields: [
    field('type', 'Type', 'choice', { ...required, options: ['individual', 'corporate'] }),
    field('firstName', 'First name'),
    field('lastName', 'Last name'),
    field('name', 'Company name'),
    field('email', 'Email', 'email', required),
    field('phone', 'Phone', 'phone', required),
    field('additionalPhone', 'Additional phone', 'phone'),
  ],
  defaults: {
    type: 'individual',
    firstName: '',
    lastName: '',
    name: '',
    email: '',
    phone: '',
    additionalPhone: '',
    companyProfile: null,
  },
};

const communities: ResourceDefinition = {
  key: 'communities',
  title: 'Communities',
  singular: 'community',
  icon: 'groups',
  collection: 'communities',
  orderBy: 'name',
  labelFields: ['name'],
  subtitleFields: ['role', 'subrole'],
  fields: [
    field('name', 'Name', 'text', required),
    field('role', 'Role', 'choice', {
      ...required,
      options: [
        { value: 'company-admin', label: 'Car and limo service company' },
        { value: 'driver', label: 'Owner operator driver' },
        { value: 'dispatcher', label: 'Dispatcher' },
        { value: 'affiliate', label: 'Affiliate' },
      ],
    }),
    field('subrole', 'Subrole'),
    field('vehicleType', 'Vehicle types', 'multi-reference', {
      visibleWhen: [{ field: 'role', equals: 'driver' }],
      requiredWhen: [{ field: 'role', equals: 'driver' }],
      optionSource: source('vehicle-types', 'global', 'order', ['type', 'name']),
    }),
    field('dispatchers', 'Dispatchers', 'multi-reference', { optionSource: linkedDispatchers() }),
  ],
  defaults: { name: '', role: 'company-admin', subrole: '', vehicleType: [], dispatchers: [] },
};

const addons: ResourceDefinition = {
  key: 'addons',
  title: 'Add-ons',
  singular: 'add-on',
  icon: 'add_box',
  collection: 'add-ons',
  orderBy: 'order',
  labelFields: ['name'],
  subtitleFields: [],
  fields: [field('name', 'Name', 'text', required), field('order', 'Display order', 'number')],
  defaults: { name: '', order: null },
};

const vehicleTypes: ResourceDefinition = {
  key: 'vehicleTypes',
  title: 'Vehicle types',
  singular: 'vehicle type',
  icon: 'airport_shuttle',
  collection: 'vehicle-types',
  orderBy: 'order',
  labelFields: ['type', 'name'],
  subtitleFields: ['description'],
  imageFields: ['pictures.0', 'picture', 'image'],
  fields: [
    field('type', 'Name', 'text', required),
    field('description', 'Description', 'multiline'),
    field('passengers', 'Passengers', 'number', required),
    field('luggage', 'Luggage', 'number', required),
    field('order', 'Display order', 'number'),
    field('base', 'Base vehicle type', 'reference', {
      ...required,
      optionSource: source('vehicle-types', 'global', 'order', ['name', 'type']),
    }),
    field('visible', 'Visible', 'boolean'),
    field('pictures', 'Vehicle images', 'array', required),
  ],
  defaults: {
    type: '',
    description: '',
    passengers: null,
    luggage: null,
    order: null,
    visible: true,
    base: null,
    pictures: [],
    rates: {
      base: { price: null, includedMiles: null },
      distance: [],
      hourly: [],
      flat: [],
      hourlyEnabled: false,
      time: null,
      traffic: null,
      waitingTime: null,
      stop: null,
      extras: {},
    },
  },
};

const fleet: ResourceDefinition = {
  key: 'fleet',
  title: 'Fleet',
  singular: 'vehicle',
  icon: 'commute',
  collection: 'fleet',
  orderBy: 'order',
  labelFields: ['name', 'mainInfo.plate', 'mainInfo.carModel'],
  subtitleFields: ['mainInfo.brand', 'mainInfo.plate'],
  imageFields: ['pictures.0', 'picture', 'image'],
  fields: [
    field('name', 'Vehicle name', 'text', required),
    field('description', 'Description', 'multiline'),
    field('base', 'Vehicle type', 'reference', { ...required, optionSource: tenantVehicleTypes() }),
    field('passengers', 'Passengers', 'number', required),
    field('luggage', 'Luggage', 'number', required),
    field('visible', 'Visible', 'boolean'),
    field('mainInfo.plate', 'Plate', 'text', required),
    field('mainInfo.brand', 'Brand', 'text', required),
    field('mainInfo.carModel', 'Model', 'text', required),
    field('mainInfo.year', 'Year', 'number', required),
    field('mainInfo.color', 'Color', 'text', required),
    field('pictures', 'Vehicle images', 'array', required),
    field('documents', 'Documents', 'multiline', { hidden: true }),
    field('otherLicenses', 'Other special licenses', 'array', { hidden: true }),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    mainInfo: { plate: '', brand: '', carModel: '', year: null, color: '' },
    passengers: null,
    luggage: null,
    description: '',
    pictures: [],
    visible: true,
    base: null,
    order: null,
    otherLicenses: [],
    documents: emptyFleetDocuments(),
  },
};

const serviceTypes: ResourceDefinition = {
  key: 'serviceTypes',
  title: 'Service types',
  singular: 'service type',
  icon: 'category',
  collection: 'service-types',
  orderBy: 'order',
  labelFields: ['name', 'type'],
  subtitleFields: ['jobType'],
  fields: [
    field('name', 'Name', 'text', required),
    field('type', 'Type', 'text', { readonly: true }),
    field('jobType', 'Job type', 'reference', {
      ...required,
      optionSource: source('job-types', 'global', 'order', ['name', 'type']),
    }),
    field('vehicleType', 'Vehicle types', 'multi-reference', { ...required, optionSource: tenantVehicleTypes() }),
    field('hourlyMinHours', 'Minimum hours', 'number', {
      visibleWhen: [{ field: 'type', equals: 'Hourly' }],
      requiredWhen: [{ field: 'type', equals: 'Hourly' }],
    }),
    field('taxSettings.saleTax', 'Apply sales tax', 'boolean'),
    field('taxSettings.creditCardFee', 'Apply card fee', 'boolean'),
    field('taxSettings.taxes', 'Apply taxes and fees', 'boolean'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    type: '',
    jobType: '',
    vehicleType: [],
    hourlyMinHours: null,
    order: null,
    taxSettings: { saleTax: true, creditCardFee: true, taxes: true },
  },
};

const widgetFonts = [
  'Roboto',
  'Open Sans',
  'Lato',
  'Montserrat',
  'Poppins',
  'Inter',
  'Work Sans',
  'Nunito',
  'Merriweather',
  'Playfair Display',
];

const companyProfiles: ResourceDefinition = {
  key: 'companyProfiles',
  title: 'Company profiles',
  singular: 'company profile',
  icon: 'domain',
  collection: 'company-profiles',
  orderBy: 'order',
  listenUnordered: true,
  labelFields: ['name', 'displayName'],
  subtitleFields: ['address', 'timeZone'],
  saveStrategy: 'company-profile-api',
  fields: [
    field('name', 'DBA name', 'text', required),
    field('address', 'Address', 'multiline', required),
    field('phones', 'Phone numbers', 'array', required),
    field('timeZone', 'Time zone', 'text', required),
    field('logo', 'Company logo', 'array'),
    field('active', 'Active', 'boolean'),
    field('default', 'Default profile', 'boolean'),
    field('coveredArea.coordinates.lat', 'Covered-area latitude', 'number'),
    field('coveredArea.coordinates.lng', 'Covered-area longitude', 'number'),
    field('coveredArea.zoom', 'Covered-area zoom', 'number'),
    field('saleTax', 'Sales tax %', 'number', required),
    field('creditCardFee', 'Credit-card fee %', 'number', required),
    field('mailList', 'Notification email', 'email', required),
    field('smsPhoneTarget', 'Notification phone', 'phone', required),
    field('licenses', 'Licenses', 'array', required),
    field('dispatchers', 'Dispatchers', 'multi-reference', { optionSource: linkedDispatchers() }),
    field('serviceTypes', 'Service types', 'multi-reference', { ...required, optionSource: tenantServiceTypes() }),
    field('vehicleTypes', 'Vehicle types', 'multi-reference', { ...required, optionSource: tenantVehicleTypes() }),
    field('merchantAccount', 'Merchant account', 'reference', {
      optionSource: source('merchant-accounts', 'tenant', undefined, ['name', 'gateway'], {
        filters: [{ field: 'active', equals: true }],
      }),
    }),
    field('commerce.currency', 'Currency', 'choice', { options: ['USD', 'CAD', 'EUR', 'GBP'] }),
    field('commerce.distanceUnit', 'Distance unit', 'choice', {
      options: [
        { value: 'mi', label: 'Miles' },
        { value: 'km', label: 'Kilometres' },
      ],
    }),
    field('leadTime', 'Booking lead time', 'number', required),
    field('editionLeadTime', 'Edit lead time', 'number', required),
    // The stored key keeps its single "l".
    field('cancelationLeadTime', 'Cancellation lead time', 'number', required),
    field('webwidget.forceAllLocationsToCoveredArea', 'Force locations to covered area', 'boolean'),
    field('webwidget.fontFamily', 'Widget font family', 'choice', { options: widgetFonts }),
    field('webwidget.primaryColor', 'Primary color'),
    field('webwidget.backgroundColor', 'Background color'),
    field('webwidget.analytics.enabled', 'Analytics enabled', 'boolean'),
    field('webwidget.analytics.provider', 'Analytics provider'),
    field('webwidget.analytics.measurementId', 'GA4 Measurement ID'),
    field('webwidget.termsUrl', 'Terms URL', 'text', required),
    field('webwidget.websiteDomain', 'Widget website domain', 'text', required),
    field('webwidget.widgetUrls', 'Widget placement URLs', 'array'),
    field('webwidget.cancelationRules', 'Cancellation rules', 'multiline'),
    field('passengerApp.logo', 'Passenger app logo', 'array'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    address: '',
    phones: [],
    order: null,
    logo: [],
    timeZone: 'America/New_York',
    serviceTypes: [],
    vehicleTypes: [],
    merchantAccount: null,
    commerce: { currency: 'USD', distanceUnit: 'mi' },
    dispatchers: [],
    leadTime: null,
    editionLeadTime: null,
    cancelationLeadTime: null,
    webwidget: {
      fontFamily: 'Roboto',
      primaryColor: '#111827',
      backgroundColor: '#ffffff',
      termsUrl: '',
      websiteDomain: '',
      widgetUrls: [],
      cancelationRules: '',
      forceAllLocationsToCoveredArea: false,
      analytics: { enabled: false, provider: 'ga4', measurementId: '' },
    },
    passengerApp: { logo: [] },
    coveredArea: { paths: [], zoom: 4, coordinates: { lat: 39.5, lng: -98.35 }, fencesList: [] },
    saleTax: null,
    creditCardFee: null,
    mailList: '',
    smsPhoneTarget: '',
    licenses: [],
    default: false,
    active: false,
  },
};

const whenStripe: FieldCondition[] = [{ field: 'gateway', equals: 'Stripe' }];
const whenPayFlow: FieldCondition[] = [{ field: 'gateway', equals: 'Paypal PayFlow Pro' }];

const merchantAccounts: ResourceDefinition = {
  key: 'merchantAccounts',
  title: 'Merchant accounts',
  singular: 'merchant account',
  icon: 'account_balance_wallet',
  collection: 'merchant-accounts',
  orderBy: 'order',
  labelFields: ['name', 'gateway'],
  subtitleFields: ['gateway', 'supportedCurrencies'],
  saveStrategy: 'merchant-api',
  fields: [
    field('name', 'Account name', 'text', required),
    field('gateway', 'Gateway', 'choice', { ...required, options: ['Stripe', 'Paypal PayFlow Pro'] }),
    field('public', 'Public key', 'text', { visibleWhen: [...whenStripe], requiredWhen: [...whenStripe] }),
    field('secret', 'Secret key', 'password', {
      transient: true,
      visibleWhen: [...whenStripe],
      requiredWhen: [...whenStripe],
    }),
    field('credentials.partner', 'PayFlow partner', 'text', { visibleWhen: [...whenPayFlow], requiredWhen: [...whenPayFlow] }),
    field('credentials.vendor', 'PayFlow vendor', 'text', { visibleWhen: [...whenPayFlow], requiredWhen: [...whenPayFlow] }),
    field('credentials.username', 'PayFlow username', 'text', { visibleWhen: [...whenPayFlow], requiredWhen: [...whenPayFlow] }),
    field('credentials.password', 'PayFlow password', 'password', {
      visibleWhen: [...whenPayFlow],
      requiredWhen: [...whenPayFlow],
    }),
    field('supportedCurrencies', 'Currencies', 'array'),
    field('default', 'Default account', 'boolean'),
    field('active', 'Active', 'boolean'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    gateway: 'Stripe',
    credentials: { username: '', password: '', partner: '', vendor: '' },
    name: '',
    public: '',
    secret: '',
    supportedCurrencies: ['USD'],
    default: false,
    active: false,
    order: null,
  },
};

const geofences: ResourceDefinition = {
  key: 'geofences',
  title: 'Geofences',
  singular: 'geofence',
  icon: 'map',
  collection: 'geofences',
  orderBy: 'order',
  listenUnordered: true,
  labelFields: ['name', 'code'],
  subtitleFields: ['code'],
  fields: [
    field('name', 'Name', 'text', required),
    field('code', 'Code', 'text', required),
    field('center.lat', 'Center latitude', 'number', { hidden: true }),
    field('center.lng', 'Center longitude', 'number', { hidden: true }),
    field('zoom', 'Map zoom', 'number', { hidden: true }),
    field('pathText', 'Covered area', 'multiline', { ...required, virtual: 'geofencePath' }),
    field('order', 'Display order', 'number'),
  ],
  defaults: { name: '', code: '', path: [], paths: [], zoom: 7, center: { lat: 40.7128, lng: -74.006 }, order: null },
};

const taxes: ResourceDefinition = {
  key: 'taxes',
  title: 'Taxes and fees',
  singular: 'tax or fee',
  icon: 'receipt_long',
  collection: 'taxes',
  orderBy: 'order',
  labelFields: ['name', 'type'],
  subtitleFields: ['value', 'type'],
  fields: [
    field('name', 'Name', 'text', required),
    field('type', 'Method', 'choice', { ...required, options: methodOptions }),
    field('value', 'Value', 'number', required),
    field('percentageType', 'Apply percentage on', 'choice', {
      options: [
        { value: 'base', label: 'Apply percentage on base rate' },
        { value: 'total', label: 'Apply percentage on total' },
      ],
      requiredWhen: [{ field: 'type', equals: 'percentage' }],
    }),
    // An empty list applies the tax to every company profile.
    companyProfilesAsObjects('Companies'),
    fenceField(),
    geofenceTypeField([
      { value: 'pu-do', label: 'On Pick Up and Drop Off' },
      { value: 'through', label: 'Goes through (useful for tolls)' },
    ]),
    field('geofenced', 'Use geofence', 'boolean'),
    field('taxable', 'Taxable', 'boolean'),
    field('showChargeAtTheEnd', 'Show charge at end', 'boolean'),
    field('enabled', 'Enabled', 'boolean'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    type: '',
    value: null,
    percentageType: '',
    companyProfiles: [],
    fence: null,
    geofenceType: null,
    geofenced: false,
    taxable: false,
    showChargeAtTheEnd: false,
    enabled: false,
    order: null,
  },
};

const bonuses: ResourceDefinition = {
  key: 'bonuses',
  title: 'Bonuses and promo codes',
  singular: 'bonus or promo',
  icon: 'confirmation_number',
  collection: 'bonuses',
  orderBy: 'order',
  labelFields: ['name', 'code'],
  subtitleFields: ['code', 'value'],
  fields: [
    field('name', 'Name', 'text', required),
    field('code', 'Promo code', 'text', required),
    field('type', 'Method', 'choice', { ...required, options: methodOptions }),
    field('value', 'Value', 'number', required),
    // Each date becomes required as soon as the other one is filled.
    field('startDatetime', 'Start date', 'date', { requiredWhen: [{ field: 'endDatetime', notEmpty: true }] }),
    field('endDatetime', 'End date', 'date', { requiredWhen: [{ field: 'startDatetime', notEmpty: true }] }),
    field('vehicleTypes', 'Vehicle types', 'multi-reference', { optionSource: tenantVehicleTypes() }),
    field('serviceTypes', 'Service types', 'multi-reference', { optionSource: tenantServiceTypes() }),
    fenceField(),
    geofenceTypeField([
      { value: 'pu', label: 'On Pick Up' },
      { value: 'do', label: 'On Drop Off' },
    ]),
    field('geofenced', 'Use geofence', 'boolean'),
    field('enabled', 'Enabled', 'boolean'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    code: '',
    type: '',
    value: null,
    startDatetime: null,
    endDatetime: null,
    vehicleTypes: [],
    serviceTypes: [],
    fence: null,
    geofenceType: null,
    geofenced: false,
    enabled: false,
    order: null,
  },
};

const overrides: ResourceDefinition = {
  key: 'overrides',
  title: 'Increases and decreases',
  singular: 'rate override',
  icon: 'trending_up',
  collection: 'overrides',
  orderBy: 'order',
  labelFields: ['name', 'code'],
  subtitleFields: ['type', 'value'],
  fields: [
    field('name', 'Name', 'text', required),
    field('code', 'Code'),
    field('type', 'Method', 'choice', { ...required, options: methodOptions }),
    field('value', 'Value', 'number', required),
    field('startDatetime', 'Start date', 'date'),
    field('endDatetime', 'End date', 'date'),
    field('convertedStartDateTime', 'Converted start date', 'number', { hidden: true }),
    field('convertedEndDateTime', 'Converted end date', 'number', { hidden: true }),
    field('startTime', 'Start time', 'time'),
    field('endTime', 'End time', 'time'),
    // Weekday numbers, 0 = Sunday; empty means every day.
    field('repeatEvery', 'Weekday indexes', 'array'),
    companyProfilesAsObjects('Company', required),
    field('vehicleTypes', 'Vehicle types', 'multi-reference', { optionSource: tenantVehicleTypes() }),
    field('serviceTypes', 'Service types', 'multi-reference', { optionSource: tenantServiceTypes() }),
    fenceField(),
    geofenceTypeField([
      { value: 'pu', label: 'On Pick Up' },
      { value: 'do', label: 'On Drop Off' },
      { value: 'pu-do', label: 'On Pick or Drop Off' },
    ]),
    field('geofenced', 'Use geofence', 'boolean'),
    field('enabled', 'Enabled', 'boolean'),
    field('order', 'Display order', 'number'),
  ],
  defaults: {
    name: '',
    code: '',
    type: '',
    value: null,
    startDatetime: null,
    endDatetime: null,
    startTime: null,
    endTime: null,
    repeatEvery: [],
    companyProfiles: [],
    vehicleTypes: [],
    serviceTypes: [],
    fence: null,
    geofenceType: null,
    geofenced: false,
    enabled: false,
    order: null,
  },
};

const definitions: ResourceDefinition[] = [
  clients,
  communities,
  addons,
  vehicleTypes,
  fleet,
  serviceTypes,
  companyProfiles,
  merchantAccounts,
  geofences,
  taxes,
  bonuses,
  overrides,
];

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value as Record<string, unknown>)) deepFreeze(inner);
  }
  return value;
}

/** Resource key → definition, in display order. Frozen: callers copy defaults before changing them. */
export const resourceCatalogue: ReadonlyMap<string, Readonly<ResourceDefinition>> = new Map(
  definitions.map((definition) => [definition.key, deepFreeze(definition)]),
);

/** The definition for a route's resource key, or undefined for an unknown key. */
export function getResourceDefinition(key: unknown): Readonly<ResourceDefinition> | undefined {
  return typeof key === 'string' ? resourceCatalogue.get(key) : undefined;
}

/** Label and value of a choice option, whichever form it is written in. */
export function choiceOption(option: ChoiceOption): { value: string; label: string } {
  return typeof option === 'string' ? { value: option, label: option } : option;
}
