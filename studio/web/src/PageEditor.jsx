// One page: the sheet with the engine's preview in its printable area and a
// button over every frame (drop a photograph on it, or select it to pan,
// zoom, turn or fit the photograph), the layout templates, the page's
// orientation, and the page strip of the album.

import { TEMPLATES } from './album.js';
import { PHOTO_TYPE } from './Library.jsx';

const pct = (v, whole) => `${(v / whole) * 100}%`;

function boxStyle(box, sheet) {
  return {
    left: pct(box.x, sheet.widthMm),
    top: pct(box.y, sheet.heightMm),
    width: pct(box.width, sheet.widthMm),
    height: pct(box.height, sheet.heightMm),
  };
}

function Slider({ id, label, min, max, step, value, onInput }) {
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onInput(Number(e.currentTarget.value))}
      />
    </div>
  );
}

function FrameControls({ index, placement, name, onChange, onRemove }) {
  const set = (changes) => onChange({ ...placement, ...changes });
  return (
    <fieldset class="frame-controls">
      <legend>
        Frame {index + 1}: {name}
      </legend>
      <div class="field">
        <label for="fit">Fit</label>
        <select id="fit" value={placement.fit} onChange={(e) => set({ fit: e.currentTarget.value })}>
          <option value="fill">Fill the frame (trim)</option>
          <option value="fit">Show it whole</option>
        </select>
      </div>
      <Slider id="zoom" label="Zoom" min="1" max="4" step="0.1" value={placement.zoom}
        onInput={(zoom) => set({ zoom })} />
      <Slider id="pan-x" label="Pan left and right" min="-1" max="1" step="0.05"
        value={placement.panX} onInput={(panX) => set({ panX })} />
      <Slider id="pan-y" label="Pan up and down" min="-1" max="1" step="0.05"
        value={placement.panY} onInput={(panY) => set({ panY })} />
      <div class="buttons">
        <button type="button" onClick={() => set({ rotation: (placement.rotation + 90) % 360 })}>
          Turn a quarter
        </button>
        <button type="button" onClick={onRemove}>
          Remove from frame
        </button>
      </div>
    </fieldset>
  );
}

export function PageEditor({
  pages, current, preview, previewState, photoNames, selectedFrame,
  onSelectPage, onAddPage, onRemovePage, onPageChange, onDropPhoto, onSelectFrame,
}) {
  const page = pages[current];
  const sheet = preview ? preview.sheet : null;
  const placement = selectedFrame !== null ? page.placements[selectedFrame] : null;
  return (
    <section class="panel page" aria-labelledby="page-heading">
      <h2 id="page-heading">Page {current + 1} of {pages.length}</h2>
      <div class="page-settings">
        <div class="field">
          <label for="template">Layout</label>
          <select
            id="template"
            value={page.template}
            onChange={(e) => {
              const t = TEMPLATES.find((x) => x.id === e.currentTarget.value);
              onPageChange({ ...page, template: t.id, layout: { ...t.layout } });
            }}
          >
            {TEMPLATES.map((t) => (
              <option key={t.id} value={t.id}>{t.name}</option>
            ))}
          </select>
        </div>
        <div class="field check">
          <input id="landscape" type="checkbox" checked={page.landscape}
            onChange={(e) => onPageChange({ ...page, landscape: e.currentTarget.checked })} />
          <label for="landscape">Landscape</label>
        </div>
      </div>

      <div class="sheet-area">
        {sheet ? (
          <div
            class="sheet"
            data-testid="sheet"
            style={{ aspectRatio: `${sheet.widthMm} / ${sheet.heightMm}` }}
          >
            <img
              class="preview"
              src={preview.image}
              alt={`Preview of page ${current + 1}${preview.softProof ? ', soft-proofed' : ''}`}
              style={boxStyle(preview.area, sheet)}
            />
            {preview.frames.map((f, i) => (
              <button
                type="button"
                key={i}
                class={`frame${selectedFrame === i ? ' selected' : ''}${f.photo ? '' : ' empty'}`}
                style={boxStyle(f.frame, sheet)}
                aria-pressed={selectedFrame === i}
                aria-label={`Frame ${i + 1}: ${f.photo ? photoNames[f.photo] || 'photograph' : 'empty'}`}
                onClick={() => onSelectFrame(i)}
                onDragOver={(e) => {
                  if (e.dataTransfer.types.includes(PHOTO_TYPE)) e.preventDefault();
                }}
                onDrop={(e) => {
                  const id = e.dataTransfer.getData(PHOTO_TYPE);
                  if (!id) return;
                  e.preventDefault();
                  onDropPhoto(i, id);
                }}
              />
            ))}
          </div>
        ) : (
          <p class="sheet-placeholder">{previewState || 'Preparing the preview...'}</p>
        )}
        <p class="preview-state" role="status">{previewState}</p>
      </div>

      {placement && (
        <FrameControls
          index={selectedFrame}
          placement={placement}
          name={photoNames[placement.photo] || 'photograph'}
          onChange={(p) => {
            const placements = [...page.placements];
            placements[selectedFrame] = p;
            onPageChange({ ...page, placements });
          }}
          onRemove={() => {
            const placements = [...page.placements];
            placements[selectedFrame] = null;
            onPageChange({ ...page, placements });
          }}
        />
      )}

      <nav class="page-strip" aria-label="Pages of the album">
        <ol>
          {pages.map((p, i) => (
            <li key={i}>
              <button type="button" aria-current={i === current ? 'page' : undefined}
                onClick={() => onSelectPage(i)}>
                Page {i + 1}
              </button>
            </li>
          ))}
        </ol>
        <button type="button" onClick={onAddPage}>Add a page</button>
        <button type="button" onClick={onRemovePage} disabled={pages.length < 2}>
          Remove this page
        </button>
      </nav>
    </section>
  );
}
