import type { MouseEvent } from "react";

interface Props {
  checked: boolean;
  onChange: () => void;
  title?: string;
}

// The label's click (and the input's, which bubbles through it) must not reach a card behind it:
// the input's change alone does the toggle.
function stop(event: MouseEvent) {
  event.stopPropagation();
}

export default function Checkbox({ checked, onChange, title }: Props) {
  return (
    <label className="checkbox-container" title={title} onClick={stop}>
      <input type="checkbox" checked={checked} onChange={onChange} />
      <span className="checkmark" />
    </label>
  );
}
