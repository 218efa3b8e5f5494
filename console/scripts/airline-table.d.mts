import type { Plugin } from 'vite';
export declare const airlineSource: string;
export declare const airlineAsset: string;
export declare function writeAirlineTable(): number;
export declare function airlineTablePlugin(): Plugin;
