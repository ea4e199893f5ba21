// Printer, paper, source, media, quality and border, filled from the
// printer catalogue; every change goes to the server, which answers with
// the choices that follow from it (a new printer brings its own lists).

function Picker({ id, label, value, options, onChange, disabled }) {
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <select
        id={id}
        value={String(value)}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.value)}
      >
        {options.map((o) => (
          <option key={o.value} value={String(o.value)}>
            {o.name}
          </option>
        ))}
      </select>
    </div>
  );
}

export function PrinterPanel({ printers, busy, onChange }) {
  if (!printers) {
    return (
      <section class="panel" aria-labelledby="printer-heading">
        <h2 id="printer-heading">Printer</h2>
        <p>Reading the printers...</p>
      </section>
    );
  }
  const { selected, choices } = printers;
  const ids = (list) => list.map((c) => ({ value: c.id, name: c.name }));
  return (
    <section class="panel" aria-labelledby="printer-heading">
      <h2 id="printer-heading">Printer</h2>
      <Picker
        id="printer"
        label="Printer"
        value={selected.printer}
        options={printers.printers.map((p) => ({ value: p.queue, name: p.name }))}
        disabled={busy}
        onChange={(v) => onChange({ printer: v })}
      />
      <Picker
        id="paper"
        label="Paper"
        value={selected.paper}
        options={ids(choices.papers)}
        disabled={busy}
        onChange={(v) => onChange({ paper: Number(v) })}
      />
      <Picker
        id="source"
        label="Paper source"
        value={selected.source}
        options={ids(choices.sources)}
        disabled={busy}
        onChange={(v) => onChange({ source: Number(v) })}
      />
      <Picker
        id="media"
        label="Media"
        value={selected.media}
        options={ids(choices.media)}
        disabled={busy}
        onChange={(v) => onChange({ media: Number(v) })}
      />
      <Picker
        id="quality"
        label="Quality"
        value={selected.quality}
        options={ids(choices.qualities)}
        disabled={busy}
        onChange={(v) => onChange({ quality: Number(v) })}
      />
      <div class="field check">
        <input
          id="borderless"
          type="checkbox"
          checked={selected.borderless}
          disabled={busy || !printers.borderlessPossible}
          onChange={(e) => onChange({ borderless: e.currentTarget.checked })}
        />
        <label for="borderless">Borderless</label>
      </div>
    </section>
  );
}
