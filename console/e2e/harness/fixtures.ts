// Records of the shapes the seed stores, for the harness page.

/** JFK → Times Square → Penn Station with a stored path along the expressways. */
export const routeFixture = {
  id: 'harness-route',
  pu: { reference: 'jfk', formatted_address: 'John F. Kennedy International Airport, Queens, NY 11430', coordinates: { lat: 40.6413, lng: -73.7781 } },
  waypoints: [{ reference: 'times-square', formatted_address: 'Times Square, Manhattan, NY 10036', coordinates: { lat: 40.758, lng: -73.9855 }, waitingTime: 10 }],
  do: { reference: 'penn', formatted_address: 'Penn Station, Manhattan, NY 10001', coordinates: { lat: 40.7506, lng: -73.9935 } },
  path: [
    { lat: 40.6413, lng: -73.7781 }, { lat: 40.6652, lng: -73.8038 }, { lat: 40.7003, lng: -73.8296 }, { lat: 40.7282, lng: -73.8555 },
    { lat: 40.7394, lng: -73.9012 }, { lat: 40.7440, lng: -73.9440 }, { lat: 40.7484, lng: -73.9680 }, { lat: 40.758, lng: -73.9855 },
    { lat: 40.7545, lng: -73.9903 }, { lat: 40.7506, lng: -73.9935 },
  ],
  distanceMeters: 27400,
};

/** A "from airport" trip whose flight was diverted from JFK to Newark. */
export const divertedFlightFixture = {
  id: 'harness-flight',
  readableId: 1042,
  jobType: { name: 'From airport', jobType: 'kdX0cDgqGrijDqZvHXQ2' },
  companyProfile: { timeZone: 'America/New_York' },
  flightAirline: 'JetBlue Airways', flightIata: 'B6', flightIcao: 'JBU', flightNumber: '615', flightCode: 'B6',
  flightPack: {
    airline: 'JetBlue Airways', number: '615', iata: 'B6', icao: 'JBU', diverted: true,
    departuretime: 1797750000,
    schedule: {
      scheduled_out: 1797750000, scheduled_in: 1797760800, terminal_origin: 'B', gate_origin: '12', terminal_destination: '5', gate_destination: '22', baggage_claim: '7',
      origin: { code_icao: 'KMCO', code_iata: 'MCO', name: 'Orlando International Airport', city: 'Orlando', country: 'United States', timezone: 'America/New_York' },
      destination: { code_icao: 'KJFK', code_iata: 'JFK', name: 'John F. Kennedy International Airport', city: 'New York', country: 'United States', timezone: 'America/New_York' },
    },
    divertedLive: { destination: { code: 'KEWR', code_iata: 'EWR' }, estimated_on: 1797762600 },
    divertedDestinationAirport: { icao: 'KEWR', iata: 'EWR', name: 'Newark Liberty International Airport', city: 'Newark', country: 'United States', tz: 'America/New_York' },
    live: { actual_off: 1797750600, status: '' },
  },
};
