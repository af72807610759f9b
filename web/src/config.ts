/** Values fixed by the build, shared with the native side's settings. */

export const PORTAL_URL: string = import.meta.env.VITE_PORTAL_URL || "https://portal.vellomark.com";
