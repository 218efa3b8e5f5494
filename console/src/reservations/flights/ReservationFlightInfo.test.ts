import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { defineComponent, h, ref } from 'vue';
import ReservationFlightInfo from './ReservationFlightInfo.vue';

const diverted = {
  id: 'r1', readableId: 1042, flightIata: 'B6', flightIcao: 'JBU', flightNumber: '615', jobType: { name: 'From airport' },
  companyProfile: { timeZone: 'America/New_York' },
  flightPack: {
    number: '615', iata: 'B6', icao: 'JBU', diverted: true,
    schedule: {
      scheduled_out: 1797750000, scheduled_in: 1797760800, terminal_destination: '5', baggage_claim: '7',
      origin: { code_icao: 'KMCO', code_iata: 'MCO', name: 'Orlando International', timezone: 'America/New_York' },
      destination: { code_icao: 'KJFK', code_iata: 'JFK', name: 'John F. Kennedy International' },
    },
    divertedLive: { destination: { code: 'KEWR', code_iata: 'EWR' }, estimated_on: 1797762600 },
    divertedDestinationAirport: { name: 'Newark Liberty International', city: 'Newark', country: 'United States', tz: 'America/New_York' },
  },
};

function mountInRow(reservation: Record<string, unknown>) {
  const rowClicks = ref(0);
  const Row = defineComponent(() => () => h('div', { onClick: () => (rowClicks.value += 1) }, [h(ReservationFlightInfo, { reservation, compact: true })]));
  return { wrapper: mount(Row, { attachTo: document.body }), rowClicks };
}

describe('flight cell and dialog', () => {
  it('shows the diverted arrival in the cell and the dialog, without reaching the row', async () => {
    const { wrapper, rowClicks } = mountInRow(diverted);
    const cell = wrapper.get('button.flight-cell');
    expect(cell.attributes('aria-label')).toBe('View flight details for JBU / B6 615');
    expect(cell.text()).toContain('Scheduled arrival');
    expect(cell.text()).toContain('KEWR / EWR');
    expect(cell.text()).toContain('Dec 20, 2026, 5:30 AM');
    await cell.trigger('click');
    expect(rowClicks.value).toBe(0);
    const dialog = document.body.querySelector('.flight-dialog')!;
    expect(dialog.textContent).toContain('Reservation #1042');
    expect(dialog.textContent).toContain('Diverted arrival');
    expect(dialog.textContent).toContain('Newark Liberty International');
    expect(dialog.textContent).toContain('Original scheduled arrival');
    expect(dialog.querySelector('.flight-matched .flight-chip')?.textContent).toBe('Diverted');
    wrapper.unmount();
  });

  it.each([
    ['only a number', { flightNumber: '77' }, '77', 'Schedule unavailable'],
    ['nothing', {}, 'No flight', ''],
  ])('%s', (_name, reservation, label, note) => {
    const { wrapper } = mountInRow(reservation);
    expect(wrapper.text()).toContain(label);
    if (note) expect(wrapper.text()).toContain(note);
    expect(wrapper.find('button.flight-cell').exists()).toBe(false);
    wrapper.unmount();
  });
});
