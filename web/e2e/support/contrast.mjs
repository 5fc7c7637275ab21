// Contrast as the page draws it: every text node's colour against what lies
// behind it on screen. Tokens alone do not tell: a white label sits on a
// gradient, a badge on a tinted tile, a tooltip on a popover, a placeholder
// on a field, each with its own alpha. The measure runs inside the page.

/**
 * Runs in the page: one entry a shown text (and placeholder) whose contrast
 * is below 4.5 : 1, or 3 : 1 for large text, outside the elements `skipped`
 * selects.
 * @param {string} skipped
 * @returns {{ text: string, ratio: number, needed: number, colour: string, background: string }[]}
 */
export function lowContrastTexts(skipped) {
  // Computed colours come as rgb(), oklch(), oklab() or color(srgb ...):
  // the palette's colours are oklch, and "/ 10" tints are oklab mixes.
  const toSrgb = (linear) => {
    const v = Math.min(1, Math.max(0, linear));
    return v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055;
  };
  const fromOklab = (l, a, b) => {
    const l1 = (l + 0.3963377774 * a + 0.2158037573 * b) ** 3;
    const m1 = (l - 0.1055613458 * a - 0.0638541728 * b) ** 3;
    const s1 = (l - 0.0894841775 * a - 1.291485548 * b) ** 3;
    return [
      toSrgb(4.0767416621 * l1 - 3.3077115913 * m1 + 0.2309699292 * s1),
      toSrgb(-1.2684380046 * l1 + 2.6097574011 * m1 - 0.3413193965 * s1),
      toSrgb(-0.0041960863 * l1 - 0.7034186147 * m1 + 1.707614701 * s1),
    ];
  };
  // CIE Lab (D50), as Chromium writes the palette's colours once mixed.
  const fromLab = (l, a, b) => {
    const fy = (l + 16) / 116;
    const fx = fy + a / 500;
    const fz = fy - b / 200;
    const [epsilon, kappa] = [216 / 24389, 24389 / 27];
    const cube = (f) => (f ** 3 > epsilon ? f ** 3 : (116 * f - 16) / kappa);
    const [x, y, z] = [cube(fx) * 0.9642956764295677, l > kappa * epsilon ? fy ** 3 : l / kappa, cube(fz) * 0.8251046025104602];
    const d65 = [
      0.955473421488075 * x - 0.02309845494876471 * y + 0.06325924320057072 * z,
      -0.0283697093338637 * x + 1.0099953980813041 * y + 0.021041441191917323 * z,
      0.012314014864481998 * x - 0.020507649298898964 * y + 1.330365926242124 * z,
    ];
    return [
      toSrgb(3.2409699419045226 * d65[0] - 1.5373831775700939 * d65[1] - 0.4986107602930034 * d65[2]),
      toSrgb(-0.9692436362808796 * d65[0] + 1.8759675015077202 * d65[1] + 0.04155505740717559 * d65[2]),
      toSrgb(0.05563007969699366 * d65[0] - 0.20397695888897652 * d65[1] + 1.0569715142428786 * d65[2]),
    ];
  };
  const number = (text, scale = 1) => (text.endsWith('%') ? parseFloat(text) / 100 : parseFloat(text) / scale);
  const parse = (css) => {
    const match = /^(rgba?|oklch|oklab|lch|lab|color)\((.*)\)$/.exec(css.trim());
    if (match === null) throw new Error(`a colour this test cannot read: ${css}`);
    const [, kind, body] = match;
    const [channels, alphaText] = body.split('/').map((part) => part.trim());
    const parts = channels.replace(/,/g, ' ').split(/\s+/).filter(Boolean);
    let alpha = alphaText === undefined ? 1 : number(alphaText);
    if ((kind === 'rgba' || kind === 'rgb') && parts.length === 4) alpha = number(parts.pop());
    if (kind === 'rgb' || kind === 'rgba') return [...parts.map((part) => number(part, 255)), alpha];
    if (kind === 'color') {
      if (parts[0] !== 'srgb') throw new Error(`a colour space this test cannot read: ${css}`);
      return [...parts.slice(1).map((part) => number(part)), alpha];
    }
    const convert = kind.startsWith('ok') ? fromOklab : fromLab;
    const lValue = kind.startsWith('ok') ? number(parts[0]) : parseFloat(parts[0]);
    if (kind === 'oklab' || kind === 'lab') return [...convert(lValue, parseFloat(parts[1]), parseFloat(parts[2])), alpha];
    const chroma = parseFloat(parts[1]);
    const hue = ((parts[2] === 'none' ? 0 : parseFloat(parts[2])) * Math.PI) / 180;
    return [...convert(lValue, chroma * Math.cos(hue), chroma * Math.sin(hue)), alpha];
  };
  const coloursIn = (text) => [...text.matchAll(/(?:rgba?|oklch|oklab|lch|lab|color)\([^()]*\)/g)].map(([css]) => parse(css));
  const over = ([r, g, b, a], [br, bg, bb]) => [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a), 1];
  const luminance = ([r, g, b]) => {
    const linear = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const ratio = (one, two) => {
    const [high, low] = [luminance(one), luminance(two)].sort((a, b) => b - a);
    return (high + 0.05) / (low + 0.05);
  };
  const show = ([r, g, b]) => `rgb(${[r, g, b].map((v) => Math.round(v * 255)).join(', ')})`;

  // An element's own paint: its colour, or a gradient's stops (each a point
  // the text may stand on, the lightest among them).
  const layersOf = (element) => {
    const style = getComputedStyle(element);
    const stops = style.backgroundImage.includes('gradient') && style.backgroundClip !== 'text' ? coloursIn(style.backgroundImage) : [];
    const colour = parse(style.backgroundColor);
    return { colour, stops };
  };
  // What lies behind `element`: its own and its ancestors' paint, from the
  // nearest opaque one up, as the possible colours behind the text.
  const backgroundsOf = (element) => {
    const layers = [];
    for (let node = element; node instanceof Element; node = node.parentElement) {
      const { colour, stops } = layersOf(node);
      if (stops.length > 0) layers.push(stops);
      if (colour[3] > 0) layers.push([colour]);
      const opaque = (stops.length > 0 && stops.every((stop) => stop[3] >= 1)) || colour[3] >= 1;
      if (opaque) break;
    }
    let candidates = [[1, 1, 1, 1]];
    for (const layer of layers.reverse()) candidates = layer.flatMap((paint) => candidates.map((below) => over(paint, below)));
    return candidates;
  };
  // Opacity below the text's element multiplies the text's alpha; an
  // element faded out entirely is not shown.
  const opacityOf = (element) => {
    let opacity = 1;
    for (let node = element; node instanceof Element; node = node.parentElement) opacity *= parseFloat(getComputedStyle(node).opacity);
    return opacity;
  };
  const textColoursOf = (element) => {
    for (let node = element; node instanceof Element; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.backgroundClip === 'text' && style.backgroundImage.includes('gradient')) return coloursIn(style.backgroundImage);
    }
    const style = getComputedStyle(element);
    return [parse(element instanceof SVGElement ? style.fill : style.color)];
  };
  const isLarge = (style) => {
    const size = parseFloat(style.fontSize);
    return size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
  };

  const found = [];
  const judge = (element, text, colours, large) => {
    const needed = large ? 3 : 4.5;
    const opacity = opacityOf(element);
    if (opacity < 0.05) return;
    for (const background of backgroundsOf(element)) {
      for (const colour of colours) {
        const drawn = over([colour[0], colour[1], colour[2], colour[3] * opacity], background);
        const measured = ratio(drawn, background);
        // A hundredth below is the same colour rounded.
        if (measured < needed - 0.01) {
          found.push({ text: text.slice(0, 60), ratio: Math.round(measured * 100) / 100, needed, colour: show(drawn), background: show(background) });
          return;
        }
      }
    }
  };
  const shown = (element) =>
    element.checkVisibility({ opacityProperty: true, visibilityProperty: true }) &&
    element.closest(':disabled, [aria-disabled="true"], [inert]') === null &&
    (skipped === '' || element.closest(skipped) === null);

  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const text = node.textContent?.trim() ?? '';
    const element = node.parentElement;
    if (text === '' || element === null || element.closest('script, style, noscript, title') !== null || !shown(element)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const box = range.getBoundingClientRect();
    // Text clipped to one pixel is for screen readers only.
    if (box.width <= 1 || box.height <= 1) continue;
    const clip = element.getBoundingClientRect();
    if (clip.width <= 1 || clip.height <= 1) continue;
    judge(element, text, textColoursOf(element), isLarge(getComputedStyle(element)));
  }
  for (const field of document.querySelectorAll('input[placeholder], textarea[placeholder]')) {
    if (field.value !== '' || field.placeholder === '' || !shown(field)) continue;
    const style = getComputedStyle(field, '::placeholder');
    judge(field, `placeholder "${field.placeholder}"`, [parse(style.color)], isLarge(style));
  }
  return found;
}

/**
 * The low-contrast texts of `page` in its current state, outside the
 * elements the exceptions' selectors select, each as one line.
 * @param {import('playwright-core').Page} page
 * @param {{ selector: string, why: string }[]} exceptions
 */
export async function contrastFaults(page, exceptions) {
  // Transitions (a theme, a hover, a button enabled again) at their end first.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  // Two frames are not always enough on a loaded machine: wait for every
  // running transition itself (endless animations such as a spinner never end).
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation instanceof CSSTransition)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  const found = await page.evaluate(lowContrastTexts, exceptions.map((exception) => exception.selector).join(', '));
  return [...new Set(found.map((entry) => `"${entry.text}" ${entry.ratio} : 1 (needs ${entry.needed}), ${entry.colour} on ${entry.background}`))];
}
