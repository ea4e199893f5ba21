// The page's colour mode, the toning controls of toned monochrome, and the
// soft-proof switch that shows the page through the media's printer
// profile.

const MODE_NAMES = {
  color: 'Colour',
  managed: 'Colour, matched to the media profile',
  gray: 'Black and white',
  toned: 'Toned black and white',
  enhance: 'Automatic enhancement',
  vivid: 'Vivid colour',
};

function Toning({ toning, onChange }) {
  const slider = (key, label, min, max) => (
    <div class="field" key={key}>
      <label for={`toning-${key}`}>{label}</label>
      <input
        id={`toning-${key}`}
        type="range"
        min={min}
        max={max}
        step="1"
        value={toning[key]}
        onChange={(e) => onChange({ ...toning, [key]: Number(e.currentTarget.value) })}
      />
    </div>
  );
  return (
    <fieldset>
      <legend>Toning</legend>
      {slider('circleX', 'Tone: green to magenta', -75, 75)}
      {slider('circleY', 'Tone: blue to yellow', -75, 75)}
      {slider('brightness', 'Brightness', -25, 25)}
      {slider('contrast', 'Contrast', -25, 25)}
    </fieldset>
  );
}

export function ColorPanel({ printers, page, softProof, onPageChange, onSoftProof }) {
  const modes = printers ? printers.colorModes : ['color'];
  const color = page.color;
  return (
    <section class="panel" aria-labelledby="color-heading">
      <h2 id="color-heading">Colour</h2>
      <div class="field">
        <label for="color-mode">Colour mode</label>
        <select
          id="color-mode"
          value={color.mode}
          onChange={(e) => onPageChange({ ...page, color: { ...color, mode: e.currentTarget.value } })}
        >
          {modes.map((m) => (
            <option key={m} value={m}>{MODE_NAMES[m] || m}</option>
          ))}
        </select>
      </div>
      {color.mode === 'toned' && (
        <Toning
          toning={color.toning}
          onChange={(toning) => onPageChange({ ...page, color: { ...color, toning } })}
        />
      )}
      <div class="field check">
        <input
          id="soft-proof"
          type="checkbox"
          checked={softProof}
          disabled={!printers || !printers.softProof}
          onChange={(e) => onSoftProof(e.currentTarget.checked)}
        />
        <label for="soft-proof">Soft proof (show the page as the media will print it)</label>
      </div>
    </section>
  );
}
