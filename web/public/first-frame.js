// Runs before the first paint, ahead of the application: a window that the
// desktop opens in the dark theme shows dark from its first frame, never
// white, then light, then dark, and a view with a panel of its own (white,
// or the meeting indicator's dark pill) shows that panel's colour while it
// loads. The desktop puts the stored theme and the window's colour in place
// before any script runs (a test's init script does the same). A frameless
// window also says how its panel's corners are drawn: rounded where the
// window is see-through, square where it cannot be.
{
  const identity = window.__VELMARIN__;
  if (identity && identity.theme === 'dark') document.documentElement.classList.add('dark');
  if (identity && typeof identity.background === 'string') {
    document.documentElement.style.setProperty('--first-frame', identity.background);
  }
  if (identity && (identity.corners === 'rounded' || identity.corners === 'square')) {
    document.documentElement.dataset.corners = identity.corners;
  }
}
