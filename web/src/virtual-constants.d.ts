// Served by tools/constants-plugin.ts from the C++ constants header.
declare module 'virtual:velmarin-constants' {
  export const kVersion: string;
  export const kAccountTokenPrefix: string;
  export const kWebBaseUrl: string;
  export const kWebDomain: string;
}
