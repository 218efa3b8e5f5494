// @vitest-environment node
/**
 * Figures for the community editor with 2 000 linked users (`npx vitest bench --run
 * src/resources/people`): one search keystroke over the available users, and the eligibility
 * recompute after a vehicle-type change (members kept, users offered). Prints figures only.
 */
import { bench, describe } from 'vitest';
import { memberKey } from '@/resources/resource-repository';
import { isEligible, keepEligibleMembers, matchesSearch } from './members';

const types = ['sedan', 'suv', 'van', 'limo'];
const users = Array.from({ length: 2000 }, (_, n) => ({
  uid: `u${n}`,
  email: `driver${n}@drivers.example.com`,
  code: `TS-${n}`,
  role: n % 10 === 0 ? 'dispatcher' : 'Driver',
  phones: [`+1347555${String(n).padStart(4, '0')}`],
  areas: [{ formatted_address: `Area ${n % 40}, NY` }],
  fleet: [{ mainInfo: { brand: 'Lincoln', carModel: `Model ${n % 12}`, year: 2020 + (n % 5) }, base: { id: types[n % 4] }, vehicleType: { name: types[n % 4] } }],
}));
const members = users.slice(0, 300);
const memberKeys = new Set(members.map((m) => memberKey(m)));

describe('community editor, 2 000 linked users', () => {
  bench('search keystroke', () => {
    users.filter((u) => isEligible(u, 'driver', ['sedan', 'suv'], memberKeys)).filter((u) => matchesSearch(u, 'model 7', 'driver', ['sedan', 'suv']));
  });
  bench('eligibility after a vehicle-type change', () => {
    keepEligibleMembers(members, 'driver', ['van']);
    users.filter((u) => isEligible(u, 'driver', ['van'], memberKeys));
  });
});
