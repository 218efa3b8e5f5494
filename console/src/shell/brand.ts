/** The product's brand word and its letter mark (the first letter of the word). */
export const brandWord = 'Tessaro';
export const brandMark = brandWord.charAt(0);
