// Fixed names shared with the desktop program (generated from its source).
export {
  kAccountTokenPrefix as TOKEN_PREFIX,
  kVersion as APP_VERSION,
  kWebBaseUrl as WEB_BASE_URL,
  kWebDomain as WEB_DOMAIN,
} from 'virtual:velmarin-constants';
