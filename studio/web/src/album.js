// The album as the browser keeps it: pages in the form the server's page
// intents take (docs/studio-api.md), and the layout templates offered.

export const TEMPLATES = [
  { id: 'single', name: 'One photograph', layout: { kind: 'single' } },
  { id: '1x2', name: 'Two side by side', layout: { kind: 'grid', rows: 1, columns: 2, gutterMm: 4 } },
  { id: '2x1', name: 'Two above each other', layout: { kind: 'grid', rows: 2, columns: 1, gutterMm: 4 } },
  { id: '2x2', name: 'Four (2 x 2)', layout: { kind: 'grid', rows: 2, columns: 2, gutterMm: 4 } },
  { id: '3x3', name: 'Nine (3 x 3)', layout: { kind: 'grid', rows: 3, columns: 3, gutterMm: 3 } },
  { id: 'contact', name: 'Contact sheet', layout: { kind: 'contact', columns: 4, gutterMm: 4, marginMm: 4 } },
];

export function frameCount(layout) {
  if (layout.kind === 'grid') return layout.rows * layout.columns;
  if (layout.kind === 'single') return 1;
  return 64; // a contact sheet takes as many as the page holds
}

export function newPage(templateId = 'single') {
  const template = TEMPLATES.find((t) => t.id === templateId) || TEMPLATES[0];
  return {
    template: template.id,
    layout: { ...template.layout },
    landscape: false,
    color: { mode: 'color', toning: { circleX: 0, circleY: 0, brightness: 0, contrast: 0 } },
    placements: [],
  };
}

export function newPlacement(photo, fit = 'fill') {
  return { photo, fit, zoom: 1, panX: 0, panY: 0, rotation: 0, autoRotate: true };
}

// The page as the server takes it.
export function pageIntent(page) {
  const color = { mode: page.color.mode };
  if (page.color.mode === 'toned') color.toning = page.color.toning;
  return {
    layout: page.layout,
    landscape: page.landscape,
    color,
    placements: page.placements.map((p) => p || null),
  };
}
