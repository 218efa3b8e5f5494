/**
 * A reservation's e-mail notifications through the company API: its delivery
 * history, the actions it offers, and the preview and sending of one action.
 * Shared by the detail screen and the form's activity tab; the calls themselves
 * belong to the reservation service.
 */
export {
  listEmailActions,
  listReservationMails,
  previewEmailNotification,
  sendEmailNotification,
} from '@/reservations/reservations';
export type { EmailNotificationRequest } from '@/reservations/email-notification';
