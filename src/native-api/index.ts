export { fileChangeEventName, isNativeApp, nativeApi } from './client';
export type { NativeApi } from './client';
